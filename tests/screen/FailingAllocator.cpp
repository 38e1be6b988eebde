/*
 * Counts heap allocations and fails one chosen allocation for tests. Every replaced global new
 * below goes through allocate, which asks shouldFail whether this call is the armed one. Arming
 * disarms first, then records the arming thread, resets the count and the flag, and sets the
 * target before arming again. Allocations of the arming thread, or of a thread inside a
 * SparedAllocations, are neither counted nor failed. Throwing forms turn a failure into
 * std::bad_alloc, and nothrow forms return null.
 */
#include "tests/screen/FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace tessary::testing {

namespace {

std::atomic<bool> armed{false};
std::atomic<std::thread::id> sparedThread{};
std::atomic<uint64_t> counted{0};
std::atomic<uint64_t> failingAllocation{0};
std::atomic<bool> failed{false};
// This is thread_local, so a SparedAllocations spares only its own thread. As a depth, it also
// allows nesting.
thread_local int sparedDepth = 0;

bool shouldFail() noexcept {
    if (!armed.load() || sparedDepth > 0 || sparedThread.load() == std::this_thread::get_id()) return false;
    // fetch_add returns the old count, so +1 numbers allocations from 1. With k = 3 the third
    // counted allocation fails, and the count then moves past 3, so no later one fails.
    if (counted.fetch_add(1) + 1 != failingAllocation.load()) return false;
    failed = true;
    return true;
}

void* allocate(std::size_t size) noexcept {
    if (shouldFail()) return nullptr;
    // A size of 0 is raised to 1, so new(0) still gets its own block.
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(std::size_t size) {
    void* block = allocate(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

SparedAllocations::SparedAllocations() { ++sparedDepth; }

SparedAllocations::~SparedAllocations() { --sparedDepth; }

void failAllocationOfOtherThreads(uint64_t k) {
    armed = false;
    sparedThread = std::this_thread::get_id();
    counted = 0;
    failed = false;
    failingAllocation = k;
    armed = true;
}

void stopFailingAllocations() { armed = false; }

uint64_t getAllocationsOfOtherThreads() { return counted.load(); }

bool hasAllocationFailed() { return failed.load(); }

}  // namespace tessary::testing

// Every plain form is replaced so that no block crosses between this
// allocator and the default one; the aligned forms keep the default pair.
void* operator new(std::size_t size) { return tessary::testing::allocateOrThrow(size); }
void* operator new[](std::size_t size) { return tessary::testing::allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return tessary::testing::allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return tessary::testing::allocate(size); }
// Every delete form frees with std::free, matching the malloc in allocate.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
