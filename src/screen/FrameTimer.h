#pragma once
// The times of the frame loop's passes: what each pass tells its callbacks
// and, under a frame-rate limit, when the next pass may begin. Times are
// microseconds of getMicrosecondTime()'s clock.

#include <atomic>
#include <cstdint>

#include <tessary/screen/Screen.h>

namespace tessary {

class FrameTimer {
public:
    FrameTimer() = default;
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    // The shortest time from one pass to the next; 0 for no limit. Any thread.
    void setPeriod(uint64_t microseconds) { period_.store(microseconds, std::memory_order_relaxed); }
    uint64_t getPeriod() const { return period_.load(std::memory_order_relaxed); }

    // The rest belongs to the frame thread.
    // Forgets the passes of an earlier run: the next one has no interval.
    void restart() { started_ = false; }
    // A pass begins at `now`: what its callbacks see. Books the slot that
    // spaces the next pass.
    FrameInfo beginPass(uint64_t now);
    // The earliest time the next pass may begin: 0 without a limit or before
    // the first pass.
    uint64_t getNextPassTime() const;

private:
    std::atomic<uint64_t> period_{0};
    bool started_ = false;
    uint64_t lastTime_ = 0;  // when the last pass began
    uint64_t slot_ = 0;      // when the last pass was due
};

}  // namespace tessary
