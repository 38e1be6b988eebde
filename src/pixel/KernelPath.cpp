#include <tessary/pixel/KernelPath.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "pixel/kernels/KernelTables.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace tessary {

namespace kernels {

namespace {

bool always() { return true; }

#if defined(__x86_64__)
bool hasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// The processor's features are not enough: the operating system must also
// save the opmask and the upper halves of the 32 vector registers on a
// context switch (XCR0 bits 1, 2 and 5-7), or the first instruction faults.
bool osSavesAvx512State() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
    uint32_t low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr uint32_t kAvx512State = 0xE6;
    return (low & kAvx512State) == kAvx512State;
}

bool hasAvx512() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && osSavesAvx512State();
    }();
    return has;
}
#else
bool never() { return false; }
#endif

// Slowest first; the best path is the last supported one.
constexpr KernelPathEntry kRegistry[] = {
    {KernelPath::Portable, "portable", &always, &kPortableKernels},
#if defined(__x86_64__)
    {KernelPath::Sse2, "sse2", &always, &kSse2Kernels},
    {KernelPath::Avx2, "avx2", &hasAvx2, &kAvx2Kernels},
    {KernelPath::Avx512, "avx512", &hasAvx512, &kAvx512Kernels},
#else
    {KernelPath::Sse2, "sse2", &never, nullptr},
    {KernelPath::Avx2, "avx2", &never, nullptr},
    {KernelPath::Avx512, "avx512", &never, nullptr},
#endif
};
static_assert(std::size(kRegistry) == kKernelPathCount);

const KernelPathEntry* findEntry(KernelPath path) {
    for (const KernelPathEntry& entry : kRegistry)
        if (entry.path == path) return &entry;
    return nullptr;
}

const KernelPathEntry& detectBest() {
    const KernelPathEntry* best = &kRegistry[0];
    for (const KernelPathEntry& entry : kRegistry)
        if (entry.isSupported()) best = &entry;
    return *best;
}

const KernelPathEntry& bestEntry() {
    static const KernelPathEntry& best = detectBest();
    return best;
}

// The path a program starts on, from the environment, read once; a name that
// is not taken is reported once, so that a mistyped name is not mistaken for
// a measurement of the path it meant.
const KernelPathEntry& startingEntry() {
    const char* const named = std::getenv(kKernelPathVariable);
    const StartingPath start = chooseStartingPath(named);
    if (!start.honoured)
        std::fprintf(stderr,
                     "tessary: %s=\"%s\" names no kernel path this processor runs (portable, sse2, avx2, "
                     "avx512); %s is taken\n",
                     kKernelPathVariable, named, start.entry->name);
    return *start.entry;
}

std::atomic<const KernelPathEntry*>& activeEntry() {
    static std::atomic<const KernelPathEntry*> active{&startingEntry()};
    return active;
}

}  // namespace

StartingPath chooseStartingPath(const char* name) {
    if (name == nullptr || *name == '\0') return StartingPath{&bestEntry(), true};
    for (const KernelPathEntry& entry : kRegistry)
        if (std::strcmp(entry.name, name) == 0 && entry.isSupported()) return StartingPath{&entry, true};
    return StartingPath{&bestEntry(), false};
}

const KernelPathEntry& getSupportedKernelPath(KernelPath path) {
    const KernelPathEntry* entry = findEntry(path);
    if (entry == nullptr || !entry->isSupported())
        throw std::invalid_argument("tessary: the requested kernel path is not supported on this processor");
    return *entry;
}

const KernelTables& getActiveKernels() { return *activeEntry().load(std::memory_order_relaxed)->tables; }

}  // namespace kernels

bool isKernelPathSupported(KernelPath path) {
    const kernels::KernelPathEntry* entry = kernels::findEntry(path);
    return entry != nullptr && entry->isSupported();
}

KernelPath getBestKernelPath() { return kernels::bestEntry().path; }

KernelPath getActiveKernelPath() { return kernels::activeEntry().load(std::memory_order_relaxed)->path; }

void setActiveKernelPath(KernelPath path) {
    kernels::activeEntry().store(&kernels::getSupportedKernelPath(path), std::memory_order_relaxed);
}

const char* getKernelPathName(KernelPath path) {
    const kernels::KernelPathEntry* entry = kernels::findEntry(path);
    return entry != nullptr ? entry->name : "unknown";
}

}  // namespace tessary
