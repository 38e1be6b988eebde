/*
 * Serves a millisecond and a microsecond monotonic clock, each of which first loads its own test
 * source; when one is set, its value is returned instead of reading CLOCK_MONOTONIC. Setters store
 * with release and readers load with acquire, so a source set on one thread is seen whole by
 * another.
 */
#include <tessary/platform/Clock.h>

#include <atomic>
#include <ctime>
#include "platform/ClockForTesting.h"

namespace tessary {

namespace {

// Both start null, so the real clock is used until a test installs a source.
std::atomic<ClockSource> clockSourceForTesting{nullptr};
std::atomic<MicrosecondClockSource> microsecondClockSourceForTesting{nullptr};

}  // namespace

uint32_t timeGetTime() {
    if (const ClockSource source = clockSourceForTesting.load(std::memory_order_acquire)) return source();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Truncation to 32 bits is the wrap-around the callers expect: they only
    // ever compare times by unsigned difference.
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void setClockSourceForTesting(ClockSource source) { clockSourceForTesting.store(source, std::memory_order_release); }

uint64_t getMicrosecondTime() {
    if (const MicrosecondClockSource source = microsecondClockSourceForTesting.load(std::memory_order_acquire))
        return source();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 2 s and 500000 ns give 2000500 µs; any part below a microsecond is dropped.
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void setMicrosecondClockSourceForTesting(MicrosecondClockSource source) {
    microsecondClockSourceForTesting.store(source, std::memory_order_release);
}

}  // namespace tessary
