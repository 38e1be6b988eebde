#pragma once
// The frame thread's own state and body: the lock of its passes, the frame
// callbacks, the job it hands to the render workers, its pacing, its
// failures, its counters and its identity. The Screen and the running frame
// thread share it, so that it outlives a Screen whose last reference goes on
// the frame thread itself.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <tessary/screen/Screen.h>
#include <tessary/thread/Event.h>
#include "screen/BandPresenter.h"
#include "screen/FrameJob.h"
#include "screen/FrameLock.h"
#include "screen/FrameTimer.h"

namespace tessary {

class Image;
class SpriteDrawer;
class ThreadNotifier;
class WorkerPool;

// A pass that ends more than this many milliseconds after the last pause is
// followed by a 1 ms pause (without a frame-rate limit).
constexpr uint32_t kPacingIntervalMs = 20;

class FrameLoop {
public:
    FrameLoop(Screen& screen, std::shared_ptr<SpriteDrawer> drawer, IDeviceContext& dc, WorkerCount workerCount);
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // Guards every pass, the sprites, the drawer's dirty state and the
    // callbacks; its last release wakes a resting loop when the drawer is dirty.
    FrameLock& getFrameLock() { return frameLock_; }
    BandPresenter& getPresenter() { return presenter_; }

    // The callback first runs in the next pass. Takes the frame lock; throws
    // (std::bad_alloc) without changing anything.
    void addCallback(FrameCallback callback);
    void addCallback(TimedFrameCallback callback);
    // A pass at `time` or later (0: the next). Takes the frame lock.
    void requestPass(uint64_t time);
    // A finite rate >= 0; 0 for no limit. Any thread.
    void setFrameRateLimit(double framesPerSecond);
    double getFrameRateLimit() const { return frameRateLimit_.load(); }
    void setFailureHandler(FailureHandler handler);
    // The Screen is going: no callback is called with it again, and the loop
    // leaves after the current pass. On the frame thread, a frame being drawn
    // is finished first. Takes the frame lock.
    void forgetScreen();
    // From a callback running beside the workers: draws the bands nobody has
    // taken and returns once the frame is presented. Elsewhere, nothing.
    void finishFrame();

    // The owner's side of a run: before the thread starts, after it started
    // (returns the failure that kept it from setting itself up, or none), and
    // before it is stopped (cuts short any sleep of the loop).
    void prepareRun();
    std::exception_ptr waitUntilStarted();
    void requestStop();
    // Set up and not yet ended.
    bool isLooping() const;

    bool isFrameThread() const { return frameThreadId_.load() == std::this_thread::get_id(); }
    uint64_t getPassCount() const { return passCount_.load(std::memory_order_acquire); }
    uint64_t getComposedFrameCount() const { return composedFrameCount_.load(std::memory_order_acquire); }
    uint64_t getShownFrameCount() const { return shownFrameCount_.load(std::memory_order_acquire); }
    uint64_t getPauseCount() const { return pauseCount_.load(std::memory_order_acquire); }
    uint64_t getFailureCount() const { return failureCount_.load(std::memory_order_acquire); }
    std::exception_ptr getLastFailure() const;

    // The frame thread's body: starts the workers, loops over passes until
    // interrupted or the Screen is gone, then interrupts every worker and
    // only then joins each. Whatever fails is reported; nothing escapes.
    void run(ThreadNotifier& notifier);

    // Tests replace the timed sleeps of the loop (those of the frame-rate
    // limit and of requestFrameAt) through this seam: while set, such a
    // sleep calls it with its length in microseconds instead of waiting, and
    // ends as if the time had run out. nullptr restores the real sleep.
    using SleepForTesting = void (*)(uint64_t microseconds);
    static void setSleepForTesting(SleepForTesting sleep);

private:
    enum class PassEnd { Busy, AtRest, ScreenGone };
    // Starting until the frame thread has its workers; Ready until the owner,
    // back from start(), lets it loop; Ended once it no longer loops.
    enum class RunState { Stopped, Starting, Ready, Running, Ended };

    // One registered callback; kept on the heap, so that it stays where it is
    // while the list grows under it.
    struct Callback {
        FrameCallback plain;
        TimedFrameCallback timed;
        bool finished = false;
    };

    void loop(WorkerPool& workers, ThreadNotifier& notifier);
    PassEnd runPass(WorkerPool& workers, const FrameInfo& info);
    // True when some callback or the drawer asked for another pass.
    bool composeFrame(WorkerPool& workers, const FrameInfo& info);
    bool runCallbacks(const FrameInfo& info);
    void releaseFinishedCallbacks() noexcept;
    void addCallback(std::unique_ptr<Callback> callback);
    uint32_t decideWorkerCount();
    bool isLeaving(const ThreadNotifier& notifier) const;
    // Under a frame-rate limit, sleeps until the next pass's slot. False
    // when the loop is to leave.
    bool waitForSlot(const ThreadNotifier& notifier);
    // Ends early when the wake event is set.
    void sleepFor(uint64_t microseconds);
    // At rest: until woken, stopped or the requested time. False when the
    // loop is to leave.
    bool rest(ThreadNotifier& notifier);
    void setRunState(RunState state);

    void report(const std::exception_ptr& failure);
    static void onFrameLockRelease(void* loop) noexcept;
    void wakeIfResting() noexcept;

    // Cleared by forgetScreen, under frameLock_.
    Screen* screen_;
    const std::shared_ptr<SpriteDrawer> drawer_;
    const WorkerCount workerCount_;
    FrameLock frameLock_;
    // Under frameLock_. finished_ has room for every callback, so that the
    // end of a pass can set aside those that asked to go without allocating.
    std::vector<std::unique_ptr<Callback>> callbacks_;
    std::vector<std::unique_ptr<Callback>> finished_;
    bool callbacksAdded_ = false;
    // The earliest pass asked for; kNoRequest when none. Under frameLock_.
    static constexpr uint64_t kNoRequest = ~uint64_t{0};
    uint64_t requestedTime_ = kNoRequest;
    std::shared_ptr<const FailureHandler> failureHandler_;  // under frameLock_
    BandPresenter presenter_;
    FrameJob job_;
    FrameTimer timer_;
    std::atomic<double> frameRateLimit_{0.0};
    // The frame thread's own band image: it draws bands like every worker.
    std::shared_ptr<Image> ownBandImage_;
    // The pool drawing the open frame; none between frames. Under frameLock_.
    WorkerPool* drawingPool_ = nullptr;

    // Set by whoever needs the loop while it rests (resting_, under
    // frameLock_), and by requestStop and a new limit at any time.
    Event wakeEvent_;
    bool resting_ = false;
    std::atomic<bool> leaving_{false};

    mutable std::mutex runMutex_;
    std::condition_variable runChanged_;
    RunState runState_ = RunState::Stopped;  // under runMutex_
    std::exception_ptr startFailure_;        // under runMutex_

    mutable std::mutex failureMutex_;
    std::exception_ptr lastFailure_;  // under failureMutex_

    std::atomic<std::thread::id> frameThreadId_{};
    std::atomic<uint64_t> passCount_{0};
    std::atomic<uint64_t> composedFrameCount_{0};
    std::atomic<uint64_t> shownFrameCount_{0};
    std::atomic<uint64_t> pauseCount_{0};
    std::atomic<uint64_t> failureCount_{0};
};

}  // namespace tessary
