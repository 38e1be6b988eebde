#pragma once
// A bounded busy wait: for hand-offs that usually complete within
// microseconds, far less than it takes to put a thread to sleep and wake it.

#include <chrono>

#include <tessary/platform/CpuRelax.h>

namespace tessary {

// Polls `ready` for about `limit`; true as soon as it holds, false when the
// time is up. The clock is read once per round of polls, not per poll.
template <typename Ready>
bool spinUntil(Ready&& ready, std::chrono::nanoseconds limit) {
    constexpr int kPollsPerRound = 32;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (int poll = 0; poll < kPollsPerRound; ++poll) {
            if (ready()) return true;
            cpuRelax();
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

}  // namespace tessary
