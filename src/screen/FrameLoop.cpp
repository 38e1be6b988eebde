#include "screen/FrameLoop.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <iterator>
#include <utility>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include <tessary/pixel/Image.h>
#include <tessary/platform/Clock.h>
#include <tessary/sprite/SpriteDrawer.h>
#include <tessary/thread/Exception.h>
#include <tessary/thread/Thread.h>
#include "screen/WorkerPool.h"

namespace tessary {

namespace {

struct EndFrameGuard {
    SpriteDrawer& drawer;
    ~EndFrameGuard() { drawer.endFrame(); }
};

// A frame counts as composed once it is closed, however it ended.
struct ComposedFrameCount {
    std::atomic<uint64_t>& count;
    ~ComposedFrameCount() { count.fetch_add(1, std::memory_order_release); }
};

// Names the pool drawing the open frame for as long as it is open.
class DrawingPoolMark {
public:
    DrawingPoolMark(WorkerPool*& mark, WorkerPool& pool) : mark_(mark) { mark_ = &pool; }
    ~DrawingPoolMark() { mark_ = nullptr; }
    DrawingPoolMark(const DrawingPoolMark&) = delete;
    DrawingPoolMark& operator=(const DrawingPoolMark&) = delete;

private:
    WorkerPool*& mark_;
};

// Once the frame's last band is presented, however the pass went on, the
// device context hears that the frame is whole; not when the Screen went
// meanwhile, as its owner may have released the device context.
struct FrameCompletion {
    BandPresenter& presenter;
    Screen* const& screen;
    ~FrameCompletion() {
        try {
            if (screen != nullptr) presenter.completeFrame();
        } catch (...) {
            // The device context's own failure; the frame is drawn all the same.
        }
    }
};

// A notifier that cannot be asked could never report the stop either; leaving
// is the only way to stay stoppable.
bool shouldLeave(const ThreadNotifier& notifier) {
    try {
        return notifier.isInterrupted();
    } catch (const std::exception&) {
        return true;
    }
}

// Lets the Screen recognise a call from this thread, which would wait for itself.
class FrameThreadMark {
public:
    explicit FrameThreadMark(std::atomic<std::thread::id>& id) : id_(id) { id_.store(std::this_thread::get_id()); }
    ~FrameThreadMark() { id_.store(std::thread::id()); }
    FrameThreadMark(const FrameThreadMark&) = delete;
    FrameThreadMark& operator=(const FrameThreadMark&) = delete;

private:
    std::atomic<std::thread::id>& id_;
};

}  // namespace

FrameLoop::FrameLoop(Screen& screen, std::shared_ptr<SpriteDrawer> drawer, IDeviceContext& dc, WorkerCount workerCount)
    : screen_(&screen),
      drawer_(std::move(drawer)),
      workerCount_(std::move(workerCount)),
      presenter_(dc, static_cast<int32_t>(drawer_->getWidth()), static_cast<int32_t>(drawer_->getHeight())),
      job_(drawer_, presenter_) {}

void FrameLoop::addCallback(FrameCallback callback) {
    CriticalSectionGuard guard(frameLock_);
    callbacks_.push_back(std::move(callback));
    wake();
}

void FrameLoop::wake() {
    CriticalSectionGuard guard(frameLock_);
    if (!resting_) return;
    wakeEvent_.set();
    resting_ = false;
}

void FrameLoop::forgetScreen() {
    CriticalSectionGuard guard(frameLock_);
    screen_ = nullptr;
    // Gone from a callback running beside the workers: the owner may release
    // the device context as soon as the Screen's destructor returns, so the
    // frame is finished here, and no band is presented after that.
    finishFrame();
}

void FrameLoop::finishFrame() {
    // Only the frame thread sets the mark, so only it may read it.
    if (isFrameThread() && drawingPool_ != nullptr) drawingPool_->finishFrame();
}

void FrameLoop::run(ThreadNotifier& notifier) {
    FrameThreadMark mark(frameThreadId_);
    // This thread draws beside the worker threads: it is one of the workers.
    const uint32_t workerCount = decideWorkerCount();
    WorkerPool workers(job_, workerCount > 0 ? workerCount - 1 : 0);
    uint32_t lastSleep = timeGetTime();
    while (!shouldLeave(notifier)) {
        const PassEnd end = runPass(workers);
        if (end == PassEnd::ScreenGone) break;
        if (end == PassEnd::AtRest) {
            try {
                notifier.wait(wakeEvent_);
                lastSleep = timeGetTime();
                continue;
            } catch (const InterruptedException&) {
                break;
            } catch (const std::exception&) {
                // Without the wait the loop still works: it paces as if busy.
            }
        }
        const uint32_t now = timeGetTime();
        if (static_cast<uint32_t>(now - lastSleep) > kPacingIntervalMs) {
            try {
                notifier.sleep();
                pauseCount_.fetch_add(1, std::memory_order_release);
            } catch (const InterruptedException&) {
                break;
            } catch (const std::exception&) {
                // The pause only yields the processor; without it the loop still works.
            }
            lastSleep = now;
        }
    }
    workers.shutdown();
}

FrameLoop::PassEnd FrameLoop::runPass(WorkerPool& workers) {
    // Held for the whole pass: nothing changes the sprites while the workers draw.
    CriticalSectionGuard guard(frameLock_);
    passCount_.fetch_add(1, std::memory_order_release);
    try {
        if (drawer_->isDirty()) {
            composeFrame(workers);
        } else {
            runCallbacks();
        }
#if defined(__GLIBCXX__)
    } catch (abi::__forced_unwind&) {
        throw;  // thread cancellation must unwind through
#endif
    } catch (...) {
        // Whatever was thrown, standard or not, ends only this pass.
    }
    if (screen_ == nullptr) return PassEnd::ScreenGone;
    if (drawer_->isDirty() || !callbacks_.empty()) return PassEnd::Busy;
    try {
        // Reset under the lock that wake() takes, so no wake-up is lost.
        wakeEvent_.reset();
    } catch (const std::exception&) {
        return PassEnd::Busy;
    }
    resting_ = true;
    return PassEnd::AtRest;
}

void FrameLoop::composeFrame(WorkerPool& workers) {
    drawer_->beginFrame();
    EndFrameGuard endFrame{*drawer_};
    job_.open();
    if (!ownBandImage_) ownBandImage_ = job_.makeBandImage();
    const ComposedFrameCount counted{composedFrameCount_};
    const DrawingPoolMark drawing(drawingPool_, workers);
    // The callbacks prepare the next frame while the workers draw this one:
    // the drawer keeps what they change pending until the frame is closed.
    // With worker threads drawing, the drawer's share of the next frame is
    // taken now too, instead of while they wait for it.
    const bool drawnBeside = workers.getThreadCount() > 0;
    const FrameCompletion completion{presenter_, screen_};
    workers.runFrame(*ownBandImage_, [this, drawnBeside] {
        runCallbacks();
        if (drawnBeside && screen_ != nullptr) drawer_->prepareNextFrame();
    });
}

void FrameLoop::runCallbacks() {
    if (callbacks_.empty()) return;
    // A callback may register another (frameLock_ is re-entrant); this pass
    // runs over its own list so that the one running is never moved under it.
    std::vector<FrameCallback> running;
    running.swap(callbacks_);
    // Those that asked to go are released last: releasing one may release
    // the Screen, and nothing may be called with it after that.
    std::vector<FrameCallback> finished;
    std::size_t kept = 0;
    std::size_t next = 0;
    // Drops the callbacks that asked to go, keeps those that did not run (the
    // one that failed and those after it), and appends those added during the pass.
    auto restore = [&] {
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(kept),
                      running.begin() + static_cast<std::ptrdiff_t>(next));
        callbacks_.insert(callbacks_.begin(), std::make_move_iterator(running.begin()),
                          std::make_move_iterator(running.end()));
        running.clear();
        finished.clear();
    };
    try {
        // A callback may release the Screen itself: then the pass ends there.
        for (; next < running.size() && screen_ != nullptr; ++next) {
            if (running[next](*screen_)) {
                finished.push_back(std::move(running[next]));
            } else {
                if (kept != next) running[kept] = std::move(running[next]);
                ++kept;
            }
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

uint32_t FrameLoop::decideWorkerCount() const {
    try {
        return std::min(workerCount_(), kMaxRenderWorkers);
    } catch (...) {
        return 0;
    }
}

}  // namespace tessary
