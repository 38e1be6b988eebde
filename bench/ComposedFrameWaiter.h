#pragma once
// What a benchmark thread uses to wait for a Screen's frames: the Screen's
// frame callback reports each pass, the benchmark waits for a count. Only the
// pass that ends a wait wakes the waiting thread; woken after every pass, it
// would take a processor from the workers each time and charge the frame
// loop for the benchmark's own bookkeeping. For the same reason timed frames
// are timed by the frame thread itself: with a worker on every processor,
// a waiting thread that woke to read the clock would have to take one of
// them first.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include <tessary/screen/Screen.h>

namespace tessary::bench {

class ComposedFrameWaiter {
public:
    // Blocks until `count` more frames than last reported have been composed.
    void waitForFrames(uint64_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        target_ = frames_ + count;
        framed_.wait(lock, [&] { return frames_ >= target_; });
    }

    // Seconds per frame over `count` frames from the next one composed,
    // measured between the two passes that see the first and the last of
    // them; blocks until the last is composed.
    double timeFrames(uint64_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        timedFrom_ = frames_ + 1;
        timedFromAt_.reset();
        target_ = timedFrom_ + count;
        framed_.wait(lock, [&] { return frames_ >= target_; });
        // A pass may see more than one frame more than the last one did.
        return std::chrono::duration<double>(reachedAt_ - *timedFromAt_).count() /
               static_cast<double>(reachedFrames_ - timedFromFrames_);
    }

    // From the Screen's frame callback, once a pass.
    void report(const Screen& screen) {
        const auto now = Clock::now();
        bool reached = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const bool waiting = frames_ < target_;
            frames_ = screen.getComposedFrameCount();
            if (!timedFromAt_ && frames_ >= timedFrom_) {
                timedFromAt_ = now;
                timedFromFrames_ = frames_;
            }
            reached = waiting && frames_ >= target_;
            if (reached) {
                reachedAt_ = now;
                reachedFrames_ = frames_;
            }
        }
        if (reached) framed_.notify_all();
    }

private:
    using Clock = std::chrono::steady_clock;

    std::mutex mutex_;
    std::condition_variable framed_;
    uint64_t frames_ = 0;
    uint64_t target_ = 0;  // what the waiting thread waits for
    // The frame a timed wait starts from, and when and at which count a pass first saw it.
    uint64_t timedFrom_ = 0;
    std::optional<Clock::time_point> timedFromAt_;
    uint64_t timedFromFrames_ = 0;
    // When and at which count the wait's target was reached.
    Clock::time_point reachedAt_;
    uint64_t reachedFrames_ = 0;
};

}  // namespace tessary::bench
