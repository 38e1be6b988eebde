#pragma once
// What a benchmark thread uses to wait for a Screen's frames: the Screen's
// frame callback reports each pass, the benchmark waits for a count. Only the
// pass that ends a wait wakes the waiting thread; woken after every pass, it
// would take a processor from the workers each time and charge the frame
// loop for the benchmark's own bookkeeping.

#include <condition_variable>
#include <cstdint>
#include <mutex>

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

    // From the Screen's frame callback, once a pass.
    void report(const Screen& screen) {
        bool reached = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            frames_ = screen.getComposedFrameCount();
            reached = frames_ >= target_;
        }
        if (reached) framed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable framed_;
    uint64_t frames_ = 0;
    uint64_t target_ = 0;  // what the waiting thread waits for
};

}  // namespace tessary::bench
