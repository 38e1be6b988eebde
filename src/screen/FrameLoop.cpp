#include "screen/FrameLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <utility>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include <tessary/pixel/Image.h>
#include <tessary/platform/Clock.h>
#include <tessary/sprite/SpriteDrawer.h>
#include <tessary/thread/Exception.h>
#include <tessary/thread/Thread.h>
#include "platform/ScopeExit.h"
#include "screen/WorkerPool.h"

namespace tessary {

namespace {

std::atomic<FrameLoop::SleepForTesting> sleepForTesting{nullptr};

// One sleep of the loop waits at most this long before it looks at the clock
// again; a limit or a requested time further away takes several.
constexpr uint64_t kLongestSleepMs = 60 * 60 * 1000;

// Runs `step`; what it throws goes to `report` instead, and false is
// returned. Thread cancellation unwinds through.
template <typename Step, typename Report>
bool reportingFailure(Step&& step, Report&& report) {
    try {
        step();
        return true;
#if defined(__GLIBCXX__)
    } catch (abi::__forced_unwind&) {
        throw;
#endif
    } catch (...) {
        report(std::current_exception());
        return false;
    }
}

// What the Screen keeps of a failure. An object not derived from
// std::exception tells the program nothing it could read, and may own
// anything, the Screen included: it is let go and named instead.
std::exception_ptr keepable(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception&) {
        return failure;
    } catch (...) {}
    try {
        throw std::runtime_error("tessary::Screen: a pass failed with an exception not derived from std::exception");
    } catch (...) {
        return std::current_exception();
    }
}

}  // namespace

FrameLoop::FrameLoop(Screen& screen, std::shared_ptr<SpriteDrawer> drawer, IDeviceContext& dc, WorkerCount workerCount)
    : screen_(&screen),
      drawer_(std::move(drawer)),
      workerCount_(std::move(workerCount)),
      frameLock_(&FrameLoop::onFrameLockRelease, this),
      presenter_(dc, static_cast<int32_t>(drawer_->getWidth()), static_cast<int32_t>(drawer_->getHeight())),
      job_(drawer_, presenter_) {}

void FrameLoop::addCallback(FrameCallback callback) {
    auto entry = std::make_unique<Callback>();
    entry->plain = std::move(callback);
    addCallback(std::move(entry));
}

void FrameLoop::addCallback(TimedFrameCallback callback) {
    auto entry = std::make_unique<Callback>();
    entry->timed = std::move(callback);
    addCallback(std::move(entry));
}

void FrameLoop::addCallback(std::unique_ptr<Callback> callback) {
    FrameLockGuard guard(frameLock_);
    // The room to set every callback aside at the end of a pass is taken
    // here, where running out of memory only refuses the new one.
    finished_.reserve(callbacks_.size() + 1);
    callbacks_.push_back(std::move(callback));
    callbacksAdded_ = true;
    wakeIfResting();
}

void FrameLoop::requestPass(uint64_t time) {
    FrameLockGuard guard(frameLock_);
    requestedTime_ = std::min(requestedTime_, time);
    if (!resting_) return;
    if (time <= getMicrosecondTime()) {
        wakeIfResting();
    } else {
        // Still resting, but no longer than until `time`.
        try {
            wakeEvent_.set();
        } catch (const std::exception&) {
            // The rest ends at the time asked for before, or when woken.
        }
    }
}

void FrameLoop::setFrameRateLimit(double framesPerSecond) {
    frameRateLimit_.store(framesPerSecond);
    // At least a microsecond, so that a very high limit is still one; at
    // most a few thousand years, so that the slots never overflow.
    constexpr double kLongestPeriod = 1e17;
    const double period = framesPerSecond > 0 ? std::min(1e6 / framesPerSecond, kLongestPeriod) : 0.0;
    timer_.setPeriod(framesPerSecond > 0 ? std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(period))) : 0);
    try {
        // A loop asleep under the old limit looks at the new one.
        wakeEvent_.set();
    } catch (const std::exception&) {
        // It takes the new limit when its current sleep ends.
    }
}

void FrameLoop::setFailureHandler(FailureHandler handler) {
    std::shared_ptr<const FailureHandler> shared;
    if (handler) shared = std::make_shared<const FailureHandler>(std::move(handler));
    FrameLockGuard guard(frameLock_);
    failureHandler_.swap(shared);
}

std::exception_ptr FrameLoop::getLastFailure() const {
    std::lock_guard<std::mutex> lock(failureMutex_);
    return lastFailure_;
}

void FrameLoop::forgetScreen() {
    FrameLockGuard guard(frameLock_);
    screen_ = nullptr;
    // Gone from a callback running beside the workers: the owner may release
    // the device context as soon as the Screen's destructor returns, so the
    // frame is finished here, and no band is presented after that.
    finishFrame();
    requestStop();
}

void FrameLoop::finishFrame() {
    // Only the frame thread sets the mark, so only it may read it.
    if (isFrameThread() && drawingPool_ != nullptr) drawingPool_->finishFrame();
}

void FrameLoop::prepareRun() {
    std::lock_guard<std::mutex> lock(runMutex_);
    runState_ = RunState::Starting;
    startFailure_ = nullptr;
    leaving_.store(false);
}

std::exception_ptr FrameLoop::waitUntilStarted() {
    std::unique_lock<std::mutex> lock(runMutex_);
    runChanged_.wait(lock, [this] { return runState_ != RunState::Starting; });
    if (runState_ == RunState::Ready) {
        runState_ = RunState::Running;
        runChanged_.notify_all();
    }
    return startFailure_;
}

void FrameLoop::requestStop() {
    leaving_.store(true);
    try {
        wakeEvent_.set();
    } catch (const std::exception&) {
        // A rest without a time ends with the interrupt; a timed sleep ends
        // when its time runs out.
    }
}

bool FrameLoop::isLooping() const {
    std::lock_guard<std::mutex> lock(runMutex_);
    return runState_ != RunState::Stopped && runState_ != RunState::Ended;
}

void FrameLoop::setRunState(RunState state) {
    std::lock_guard<std::mutex> lock(runMutex_);
    runState_ = state;
    runChanged_.notify_all();
}

void FrameLoop::setSleepForTesting(SleepForTesting sleep) { sleepForTesting.store(sleep); }

void FrameLoop::run(ThreadNotifier& notifier) {
    // Lets the Screen recognise a call from this thread, which would wait for itself.
    frameThreadId_.store(std::this_thread::get_id());
    const ScopeExit unmark([this] { frameThreadId_.store(std::thread::id()); });
    // However the body ends, the owner sees that it no longer loops.
    const ScopeExit ended([this] { setRunState(RunState::Ended); });
    reportingFailure(
        [&] {
            // This thread draws beside the worker threads: it is one of the workers.
            const uint32_t workerCount = decideWorkerCount();
            WorkerPool workers(job_, workerCount > 0 ? workerCount - 1 : 0);
            // Fewer workers draw the same frames: a trace, not a reason to stop.
            if (workers.getStartFailure()) report(workers.getStartFailure());
            {
                // No pass before start() has seen this thread set up, so
                // that passes begin about when start() returns, as they did
                // before start() waited: what its caller does right after
                // it (such as dropping a reference) is not raced by them.
                std::unique_lock<std::mutex> lock(runMutex_);
                runState_ = RunState::Ready;
                runChanged_.notify_all();
                runChanged_.wait(lock, [this] { return runState_ != RunState::Ready; });
            }
            loop(workers, notifier);
        },
        [this](const std::exception_ptr& failure) {
            {
                std::lock_guard<std::mutex> lock(runMutex_);
                if (runState_ == RunState::Starting) startFailure_ = failure;
            }
            report(failure);
        });
}

void FrameLoop::loop(WorkerPool& workers, ThreadNotifier& notifier) {
    timer_.restart();
    uint32_t lastSleep = timeGetTime();
    for (;;) {
        if (!waitForSlot(notifier)) return;
        const FrameInfo info = timer_.beginPass(getMicrosecondTime());
        const PassEnd end = runPass(workers, info);
        if (end == PassEnd::ScreenGone) return;
        if (end == PassEnd::AtRest) {
            if (!rest(notifier)) return;
            lastSleep = timeGetTime();
            continue;
        }
        // A limit spaces the passes by itself.
        if (timer_.getPeriod() != 0) continue;
        const uint32_t now = timeGetTime();
        if (static_cast<uint32_t>(now - lastSleep) > kPacingIntervalMs) {
            try {
                notifier.sleep();
                pauseCount_.fetch_add(1, std::memory_order_release);
            } catch (const InterruptedException&) {
                return;
            } catch (const std::exception&) {
                // The pause only yields the processor; without it the loop still works.
            }
            lastSleep = now;
        }
    }
}

bool FrameLoop::isLeaving(const ThreadNotifier& notifier) const {
    if (leaving_.load()) return true;
    // A notifier that cannot be asked could never report the stop either;
    // leaving is the only way to stay stoppable.
    try {
        return notifier.isInterrupted();
    } catch (const std::exception&) {
        return true;
    }
}

bool FrameLoop::waitForSlot(const ThreadNotifier& notifier) {
    for (;;) {
        if (isLeaving(notifier)) return false;
        // Read again after every sleep: the limit may have changed meanwhile.
        const uint64_t due = timer_.getNextPassTime();
        const uint64_t now = getMicrosecondTime();
        if (due == 0 || now >= due) return true;
        sleepFor(due - now);
        pauseCount_.fetch_add(1, std::memory_order_release);
    }
}

void FrameLoop::sleepFor(uint64_t microseconds) {
    if (const SleepForTesting sleep = sleepForTesting.load()) {
        sleep(microseconds);
        return;
    }
    // Rounded up: a sleep that ends early would only be followed by another.
    const uint64_t ms = std::min((microseconds + 999) / 1000, kLongestSleepMs);
    try {
        // Woken early by a stop, a new limit or a new time: the caller looks again.
        if (wakeEvent_.wait(static_cast<uint32_t>(ms)) && !leaving_.load()) wakeEvent_.reset();
    } catch (const std::exception&) {
        // Without the event the loop keeps its pace by looking often.
        std::this_thread::sleep_for(std::chrono::microseconds(std::min<uint64_t>(microseconds, 1000)));
    }
}

bool FrameLoop::rest(ThreadNotifier& notifier) {
    for (;;) {
        uint64_t until = kNoRequest;
        {
            FrameLockGuard guard(frameLock_);
            if (!resting_) return true;
            until = requestedTime_;
            if (until != kNoRequest && getMicrosecondTime() >= until) {
                resting_ = false;
                return true;
            }
            try {
                // Reset under the lock that wake-ups take, so that none is lost:
                // one that came first has ended the rest above.
                wakeEvent_.reset();
            } catch (const std::exception&) {
                resting_ = false;  // without the reset, rest is a busy loop: pass instead
                return true;
            }
        }
        if (isLeaving(notifier)) return false;
        if (until != kNoRequest) {
            sleepFor(until - std::min(until, getMicrosecondTime()));
            continue;
        }
        try {
            notifier.wait(wakeEvent_);
        } catch (const InterruptedException&) {
            return false;
        } catch (const std::exception&) {
            // Without the wait the loop still works: it paces as if busy.
            FrameLockGuard guard(frameLock_);
            resting_ = false;
            return true;
        }
    }
}

FrameLoop::PassEnd FrameLoop::runPass(WorkerPool& workers, const FrameInfo& info) {
    // Held for the whole pass: nothing changes the sprites while the workers draw.
    FrameLockGuard guard(frameLock_);
    passCount_.fetch_add(1, std::memory_order_release);
    callbacksAdded_ = false;
    // This pass serves every request for its time or earlier.
    if (requestedTime_ <= info.time) requestedTime_ = kNoRequest;
    bool again = true;
    reportingFailure([&] { again = drawer_->isDirty() ? composeFrame(workers, info) : runCallbacks(info); },
                     [this](const std::exception_ptr& failure) { report(failure); });
    if (screen_ == nullptr) return PassEnd::ScreenGone;
    if (again || callbacksAdded_ || drawer_->isDirty() || requestedTime_ <= info.time) return PassEnd::Busy;
    // The rest begins; wake-ups from now on end it.
    resting_ = true;
    return PassEnd::AtRest;
}

bool FrameLoop::composeFrame(WorkerPool& workers, const FrameInfo& info) {
    bool again = false;
    bool calledBack = false;
    std::exception_ptr failure;
    reportingFailure(
        [&] {
            drawer_->beginFrame();
            job_.open(workers.getThreadCount() + 1);
            if (!ownBandImage_) ownBandImage_ = job_.makeBandImage();
            // Names the pool drawing the open frame for as long as it is open.
            drawingPool_ = &workers;
            const ScopeExit unmark([this] { drawingPool_ = nullptr; });
            // The callbacks prepare the next frame while the workers draw this
            // one: the drawer keeps what they change pending until the frame is
            // closed. With worker threads drawing, the drawer's share of the
            // next frame is taken now too, instead of while they wait for it.
            const bool drawnBeside = workers.getThreadCount() > 0;
            workers.runFrame(*ownBandImage_, [&] {
                calledBack = true;
                again = runCallbacks(info);
                if (!drawnBeside || screen_ == nullptr) return;
                // What fails here is taken again by the next beginFrame.
                reportingFailure([this] { drawer_->prepareNextFrame(); },
                                 [this](const std::exception_ptr& error) { report(error); });
            });
            failure = job_.getFailure();
        },
        [&failure](const std::exception_ptr& error) { failure = error; });
    // A frame counts as composed once it is closed, however it ended. One
    // that failed leaves everything it was to draw to the next frame.
    if (failure) {
        drawer_->abandonFrame();
    } else {
        drawer_->endFrame();
        // Every band is presented: the device context hears that the frame is
        // whole. Not when the Screen went meanwhile, as its owner may have
        // released the device context.
        if (screen_ != nullptr) {
            reportingFailure([this] { presenter_.completeFrame(); },
                             [this](const std::exception_ptr& error) { report(error); });
        }
        shownFrameCount_.fetch_add(1, std::memory_order_release);
    }
    composedFrameCount_.fetch_add(1, std::memory_order_release);
    if (failure) report(failure);
    // A frame that failed before the workers started still has its pass's callbacks.
    if (!calledBack) again = runCallbacks(info);
    return again;
}

bool FrameLoop::runCallbacks(const FrameInfo& info) {
    // Those that asked to go are released at the end: releasing one may
    // release the Screen, and nothing may be called with it after that.
    const ScopeExit release([this] { releaseFinishedCallbacks(); });
    // Callbacks added during the pass first run in the next one. The list may
    // grow under a running callback (frameLock_ is re-entrant); the callback
    // itself stays where it is.
    const std::size_t count = callbacks_.size();
    bool again = false;
    // A callback may release the Screen itself: then the pass ends there.
    for (std::size_t i = 0; i < count && screen_ != nullptr; ++i) {
        Callback& callback = *callbacks_[i];
        // One that throws is kept, and counts as moving something.
        FrameResult result = FrameResult::Continue;
        reportingFailure(
            [&] {
                if (callback.timed) {
                    result = callback.timed(*screen_, info);
                } else {
                    result = callback.plain(*screen_) ? FrameResult::Remove : FrameResult::Continue;
                }
            },
            [this](const std::exception_ptr& failure) { report(failure); });
        if (result == FrameResult::Remove) {
            callback.finished = true;
        } else if (result != FrameResult::Idle) {
            again = true;
        }
    }
    return again;
}

void FrameLoop::releaseFinishedCallbacks() noexcept {
    // A stable removal: the others keep their order. finished_ has room for
    // every callback, so nothing here allocates.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < callbacks_.size(); ++i) {
        if (callbacks_[i]->finished) {
            finished_.push_back(std::move(callbacks_[i]));
        } else {
            if (kept != i) callbacks_[kept] = std::move(callbacks_[i]);
            ++kept;
        }
    }
    callbacks_.erase(callbacks_.begin() + static_cast<std::ptrdiff_t>(kept), callbacks_.end());
    // Each leaves the list before it is released, which may release the
    // Screen or add a callback.
    while (!finished_.empty()) {
        const std::unique_ptr<Callback> released = std::move(finished_.back());
        finished_.pop_back();
    }
}

uint32_t FrameLoop::decideWorkerCount() {
    uint32_t count = 0;
    reportingFailure([&] { count = std::min(workerCount_(), kMaxRenderWorkers); },
                     [this](const std::exception_ptr& failure) { report(failure); });
    return count;
}

void FrameLoop::report(const std::exception_ptr& failure) {
    failureCount_.fetch_add(1, std::memory_order_release);
    std::exception_ptr replaced = keepable(failure);
    {
        std::lock_guard<std::mutex> lock(failureMutex_);
        lastFailure_.swap(replaced);
    }
    // The failure replaced is released out of the lock: it may own anything.
    replaced = nullptr;
    FrameLockGuard guard(frameLock_);
    if (screen_ == nullptr || !failureHandler_) return;
    // Held for the call: the handler may set another.
    const std::shared_ptr<const FailureHandler> handler = failureHandler_;
    reportingFailure([&] { (*handler)(failure); },
                     [](const std::exception_ptr&) {
                         // A handler that fails cannot be told so; the failure is kept all the same.
                     });
}

void FrameLoop::onFrameLockRelease(void* loop) noexcept {
    auto& self = *static_cast<FrameLoop*>(loop);
    // Whoever held the lock left something to draw for a loop at rest.
    if (self.resting_ && self.drawer_->isDirty()) self.wakeIfResting();
}

void FrameLoop::wakeIfResting() noexcept {
    if (!resting_) return;
    try {
        wakeEvent_.set();
        resting_ = false;
    } catch (const std::exception&) {
        // Still resting: the next release of the frame lock tries again.
    }
}

}  // namespace tessary
