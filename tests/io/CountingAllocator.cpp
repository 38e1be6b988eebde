#include "tests/io/CountingAllocator.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tessary::testing {

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};
// Allocations left before the armed failure; negative when none is armed.
std::atomic<long> untilFailure{-1};
std::atomic<bool> failed{false};

bool failThisOne() {
    long left = untilFailure.load();
    while (left >= 0 && !untilFailure.compare_exchange_weak(left, left - 1)) {}
    if (left != 0) return false;
    failed = true;
    return true;
}

// Each block starts with its size, in a header that keeps the payload as
// aligned as malloc's.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* allocate(std::size_t size) noexcept {
    if (size > SIZE_MAX - kHeader || failThisOne()) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    const std::size_t now = live.fetch_add(size) + size;
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
    return block + kHeader;
}

void release(void* payload) noexcept {
    if (payload == nullptr) return;
    auto* block = static_cast<unsigned char*>(payload) - kHeader;
    live.fetch_sub(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

void* allocateOrThrow(std::size_t size) {
    void* payload = allocate(size);
    if (payload == nullptr) throw std::bad_alloc();
    return payload;
}

}  // namespace

std::size_t liveBytes() { return live.load(); }
std::size_t peakBytes() { return peak.load(); }
void resetPeakBytes() { peak.store(live.load()); }

void failAllocationAfter(long later) {
    failed = false;
    untilFailure = later;
}
bool armedFailureHappened() { return failed.load(); }
void disarmFailure() { untilFailure = -1; }

}  // namespace tessary::testing

// Every plain form is replaced so that no block crosses between this
// allocator and the default one; the aligned forms keep the default pair.
void* operator new(std::size_t size) { return tessary::testing::allocateOrThrow(size); }
void* operator new[](std::size_t size) { return tessary::testing::allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return tessary::testing::allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return tessary::testing::allocate(size); }
void operator delete(void* payload) noexcept { tessary::testing::release(payload); }
void operator delete[](void* payload) noexcept { tessary::testing::release(payload); }
void operator delete(void* payload, std::size_t) noexcept { tessary::testing::release(payload); }
void operator delete[](void* payload, std::size_t) noexcept { tessary::testing::release(payload); }
void operator delete(void* payload, const std::nothrow_t&) noexcept { tessary::testing::release(payload); }
void operator delete[](void* payload, const std::nothrow_t&) noexcept { tessary::testing::release(payload); }
