#include "screen/WorkerPool.h"

#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include <tessary/pixel/Image.h>
#include <tessary/thread/Event.h>
#include <tessary/thread/Thread.h>
#include "screen/FrameJob.h"

namespace tessary {

namespace {

// How often a wait for a worker looks whether the worker is still there.
constexpr uint32_t kExitCheckMs = 100;

// What a render worker's body holds for the life of its thread.
struct WorkerContext {
    FrameJob* job = nullptr;
    std::shared_ptr<Event> startEvent;  // set by the frame thread, reset by the worker
    std::shared_ptr<Event> doneEvent;   // set by the worker, reset by the frame thread
    std::shared_ptr<Image> bandImage;   // the worker's own, never shared
    // Set when the body ends for any reason, so that the frame thread stops
    // waking and waiting for a worker that is gone.
    std::shared_ptr<std::atomic<bool>> exited;
};

// However a worker's body ends, the frame thread must not wait for it again.
class ExitSignal {
public:
    explicit ExitSignal(const WorkerContext& context) : context_(context) {}
    ~ExitSignal() {
        context_.exited->store(true, std::memory_order_release);
        try {
            context_.doneEvent->set();
        } catch (const std::exception&) {
            // The exited flag alone releases the frame thread's wait.
        }
    }
    ExitSignal(const ExitSignal&) = delete;
    ExitSignal& operator=(const ExitSignal&) = delete;

private:
    const WorkerContext& context_;
};

// Per start signal: draw and present bands until none is left, then signal
// done. Ends by InterruptedException when interrupted while waiting.
void workerBody(const WorkerContext& context, ThreadNotifier& notifier) {
    ExitSignal exitSignal(context);
    while (notifier.wait(*context.startEvent)) {
        context.startEvent->reset();
        try {
            context.job->drawBands(*context.bandImage);
#if defined(__GLIBCXX__)
        } catch (abi::__forced_unwind&) {
            throw;
#endif
        } catch (...) {
            // The band in hand is lost; the other workers take the rest of the frame.
        }
        context.doneEvent->set();
    }
}

}  // namespace

struct WorkerPool::Worker {
    std::shared_ptr<Thread> thread;
    std::shared_ptr<Event> startEvent;
    std::shared_ptr<Event> doneEvent;
    std::shared_ptr<std::atomic<bool>> exited;
    // Its events failed: it gets no more frames and is only joined.
    bool retired = false;
    bool woken = false;
};

namespace {

void waitUntilDone(const std::shared_ptr<Event>& doneEvent, const std::atomic<bool>& exited) {
    for (;;) {
        try {
            if (doneEvent->wait(kExitCheckMs)) return;
        } catch (const std::exception&) {
            std::this_thread::yield();
        }
        // A worker whose body has ended draws nothing more, even if it could not say so.
        if (exited.load(std::memory_order_acquire)) return;
    }
}

}  // namespace

WorkerPool::WorkerPool(FrameJob& job, uint32_t count) {
    try {
        workers_.reserve(count);
    } catch (const std::exception&) {
        return;  // no workers: the frame thread composes alone
    }
    for (uint32_t i = 0; i < count; ++i) {
        try {
            Worker worker;
            worker.thread = std::make_shared<Thread>();
            worker.startEvent = std::make_shared<Event>();
            worker.doneEvent = std::make_shared<Event>();
            worker.exited = std::make_shared<std::atomic<bool>>(false);
            WorkerContext context{&job, worker.startEvent, worker.doneEvent, job.makeBandImage(), worker.exited};
            worker.thread->start([context](ThreadNotifier& notifier) { workerBody(context, notifier); });
            // A worker the system would not start is never woken nor waited for.
            if (worker.thread->isStarted()) workers_.push_back(std::move(worker));
        } catch (const std::exception&) {
            // One worker fewer.
        }
    }
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::runFrame() {
    for (Worker& worker : workers_) {
        worker.woken = false;
        if (worker.retired || worker.exited->load(std::memory_order_acquire)) continue;
        try {
            worker.startEvent->set();
            worker.woken = true;
        } catch (const std::exception&) {
            worker.retired = true;
        }
    }
    // Every woken worker is waited for before any done signal is cleared: a
    // failure in between must not end the frame under a worker that still draws.
    for (const Worker& worker : workers_) {
        if (worker.woken) waitUntilDone(worker.doneEvent, *worker.exited);
    }
    for (Worker& worker : workers_) {
        if (!worker.woken) continue;
        try {
            worker.doneEvent->reset();
        } catch (const std::exception&) {
            // A done signal left set would end the next frame too early.
            worker.retired = true;
        }
    }
}

void WorkerPool::shutdown() {
    for (Worker& worker : workers_) {
        try {
            worker.thread->interrupt();
        } catch (const std::exception&) {
            // Joined all the same: the running worker uses its Thread, which
            // must not be freed before the worker ends.
        }
    }
    for (Worker& worker : workers_) worker.thread->join();
    workers_.clear();
}

}  // namespace tessary
