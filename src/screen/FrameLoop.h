#pragma once
// The frame thread's own state and body: the lock of its passes, the frame
// callbacks, the job it hands to the render workers, its counters and its
// identity. The Screen and the running frame thread share it, so that it
// outlives a Screen whose last reference goes on the frame thread itself.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <tessary/platform/CriticalSection.h>
#include <tessary/screen/Screen.h>
#include <tessary/thread/Event.h>
#include "screen/BandPresenter.h"
#include "screen/FrameJob.h"

namespace tessary {

class Image;
class SpriteDrawer;
class ThreadNotifier;
class WorkerPool;

// A pass that ends more than this many milliseconds after the last pause is
// followed by a 1 ms pause.
constexpr uint32_t kPacingIntervalMs = 20;

class FrameLoop {
public:
    FrameLoop(Screen& screen, std::shared_ptr<SpriteDrawer> drawer, IDeviceContext& dc, WorkerCount workerCount);
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // Guards every pass, the sprites, the drawer's dirty state and the callbacks.
    CriticalSection& getFrameLock() { return frameLock_; }
    BandPresenter& getPresenter() { return presenter_; }

    // The callback first runs in the next pass. Takes the frame lock.
    void addCallback(FrameCallback callback);
    // Something may need a pass: a loop at rest runs one. Takes the frame lock.
    void wake();
    // The Screen is going: no callback is called with it again, and the loop
    // leaves after the current pass. On the frame thread, a frame being drawn
    // is finished first. Takes the frame lock.
    void forgetScreen();
    // From a callback running beside the workers: draws the bands nobody has
    // taken and returns once the frame is presented. Elsewhere, nothing.
    void finishFrame();

    bool isFrameThread() const { return frameThreadId_.load() == std::this_thread::get_id(); }
    uint64_t getPassCount() const { return passCount_.load(std::memory_order_acquire); }
    uint64_t getComposedFrameCount() const { return composedFrameCount_.load(std::memory_order_acquire); }
    uint64_t getPauseCount() const { return pauseCount_.load(std::memory_order_acquire); }

    // The frame thread's body: starts the workers, loops over passes until
    // interrupted or the Screen is gone, then interrupts every worker and
    // only then joins each.
    void run(ThreadNotifier& notifier);

private:
    enum class PassEnd { Busy, AtRest, ScreenGone };

    PassEnd runPass(WorkerPool& workers);
    void composeFrame(WorkerPool& workers);
    void runCallbacks();
    uint32_t decideWorkerCount() const;

    // Cleared by forgetScreen, under frameLock_.
    Screen* screen_;
    const std::shared_ptr<SpriteDrawer> drawer_;
    const WorkerCount workerCount_;
    CriticalSection frameLock_;
    std::vector<FrameCallback> callbacks_;  // under frameLock_
    BandPresenter presenter_;
    FrameJob job_;
    // The frame thread's own band image: it draws bands like every worker.
    std::shared_ptr<Image> ownBandImage_;
    // The pool drawing the open frame; none between frames. Under frameLock_.
    WorkerPool* drawingPool_ = nullptr;

    // Set by wake() while the loop rests; the loop waits for it when nothing
    // is dirty and no callback would run.
    Event wakeEvent_;
    bool resting_ = false;  // under frameLock_

    std::atomic<std::thread::id> frameThreadId_{};
    std::atomic<uint64_t> passCount_{0};
    std::atomic<uint64_t> composedFrameCount_{0};
    std::atomic<uint64_t> pauseCount_{0};
};

}  // namespace tessary
