#include "screen/WorkerPool.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include <tessary/pixel/Image.h>
#include <tessary/thread/Event.h>
#include <tessary/thread/Thread.h>
#include "platform/ScopeExit.h"
#include "platform/SpinWait.h"
#include "screen/FrameGate.h"
#include "screen/FrameJob.h"

namespace tessary {

namespace {

// A worker that has left a frame polls for the next one this long before it
// sleeps: the frame thread's work between two frames (the callbacks, the
// snapshot) is usually shorter, and a sleeping worker costs a system call to
// wake and tens of microseconds until it runs.
constexpr std::chrono::microseconds kNextFrameSpin{200};

// What a worker's body holds for the life of its thread. The pool joins the
// thread before the gate and the job go.
struct WorkerContext {
    FrameJob* job;
    FrameGate* gate;
    std::shared_ptr<Event> startEvent;
    // Set by the worker before it sleeps on startEvent, cleared by whoever
    // wakes it: only a sleeping worker costs the frame thread a system call.
    std::shared_ptr<std::atomic<bool>> sleeping;
    std::shared_ptr<Image> bandImage;  // the worker's own, never shared
};

// Returns the generation of a frame opened after `seen`. Ends by
// InterruptedException when interrupted while asleep.
uint32_t waitForNextFrame(const WorkerContext& context, uint32_t seen, ThreadNotifier& notifier) {
    uint32_t generation = seen;
    if (spinUntil([&] { return (generation = context.gate->getGeneration()) != seen; }, kNextFrameSpin)) {
        return generation;
    }
    for (;;) {
        context.sleeping->store(true, std::memory_order_seq_cst);
        generation = context.gate->getGeneration();
        if (generation != seen) {
            context.sleeping->store(false, std::memory_order_relaxed);
            return generation;
        }
        notifier.wait(*context.startEvent);
        context.startEvent->reset();
    }
}

void workerBody(const WorkerContext& context, ThreadNotifier& notifier) {
    uint32_t seen = 0;
    for (;;) {
        seen = waitForNextFrame(context, seen, notifier);
        // Late for a frame that is already closed: wait for the next one.
        if (!context.gate->enter()) continue;
        const ScopeExit leave([&context] { context.gate->leave(); });
        // A failure loses the band in hand and fails the frame; the others
        // take the rest of it.
        context.job->drawBands(*context.bandImage);
    }
}

}  // namespace

struct WorkerPool::Worker {
    std::shared_ptr<Thread> thread;
    std::shared_ptr<Event> startEvent;
    std::shared_ptr<std::atomic<bool>> sleeping;
};

WorkerPool::WorkerPool(FrameJob& job, uint32_t count) : job_(job) {
    try {
        workers_.reserve(count);
    } catch (...) {
        startFailure_ = std::current_exception();
        return;  // no worker threads: the frame thread draws alone
    }
    for (uint32_t i = 0; i < count; ++i) {
        try {
            Worker worker{std::make_shared<Thread>(), std::make_shared<Event>(),
                          std::make_shared<std::atomic<bool>>(false)};
            const WorkerContext context{&job, &gate_, worker.startEvent, worker.sleeping, job.makeBandImage()};
            worker.thread->start([context](ThreadNotifier& notifier) { workerBody(context, notifier); });
            if (!worker.thread->isStarted()) {
                throw std::runtime_error("tessary::Screen::start: the system refused a render worker thread");
            }
            workers_.push_back(std::move(worker));
        } catch (...) {
            // One worker fewer.
            if (!startFailure_) startFailure_ = std::current_exception();
        }
    }
}

WorkerPool::~WorkerPool() { shutdown(); }

std::size_t WorkerPool::getThreadCount() const { return workers_.size(); }

void WorkerPool::runFrame(IImage& bandImage, const std::function<void()>& alongside) {
    gate_.open();
    for (Worker& worker : workers_) {
        if (!worker.sleeping->exchange(false, std::memory_order_seq_cst)) continue;
        try {
            worker.startEvent->set();
        } catch (const std::exception&) {
            // It misses this frame; its bands are taken by the others.
        }
    }
    // Closes the frame however the frame thread's own drawing ends.
    const ScopeExit closing([this] { gate_.closeAndWait(); });
    if (workers_.empty()) {
        // Nobody draws beside it: the calling thread draws first, so that
        // `alongside` ends the frame as it would end a pass without one, and
        // whatever it touches is still in the cache when the next frame
        // opens.
        job_.drawBands(bandImage);
        alongside();
        return;
    }
    frameThreadImage_ = &bandImage;
    std::exception_ptr failure;
    try {
        alongside();
#if defined(__GLIBCXX__)
    } catch (abi::__forced_unwind&) {
        throw;
#endif
    } catch (...) {
        // The frame is drawn all the same: the bands nobody has taken yet
        // would otherwise never be.
        failure = std::current_exception();
    }
    frameThreadImage_ = nullptr;
    job_.drawBands(bandImage);
    if (failure) std::rethrow_exception(failure);
}

void WorkerPool::finishFrame() noexcept {
    // After a failure nobody is left to take the rest: the frame has failed
    // anyway and is drawn again whole.
    if (frameThreadImage_ != nullptr && !job_.drawBands(*frameThreadImage_)) job_.abandon();
    gate_.closeAndWait();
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
