#include <tessary/thread/Thread.h>

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include <tessary/thread/Exception.h>

#include "thread/ThreadForTesting.h"

namespace tessary {

namespace {

std::atomic<int> creationFailureForTesting{0};

}  // namespace

struct Thread::Run {
    ThreadNotifier notifier;
    Thread::Body body;
    pthread_t id{};
};

namespace {

// The Run of the thread this code runs on, if it is a Thread's.
thread_local const void* currentRun = nullptr;

}  // namespace

void ThreadNotifier::sleep() {
    if (interruptEvent_.wait(1)) {
        throw InterruptedException(formatMessage("Thread interupted in %s method.", "tessary::ThreadNotifier::sleep"));
    }
}

bool ThreadNotifier::wait(Event& event) {
    // The interrupt goes first so that it wins when both are signalled.
    const Event* const events[] = {&interruptEvent_, &event};
    if (Event::wait(events, events + 2) == 0) {
        throw InterruptedException(formatMessage("Thread interupted in %s method.", "tessary::ThreadNotifier::wait"));
    }
    return true;
}

bool ThreadNotifier::isInterrupted() const { return interruptEvent_.wait(0); }

Thread::Thread() = default;

Thread::~Thread() {
    try {
        stop();
    } catch (...) {
        // The interrupt could not be signalled; the thread may still be
        // waiting for it, but freeing what it uses under it would be worse.
        join();
    }
}

void Thread::start(Body body) {
    if (run_ != nullptr) stop();
    // A fresh notifier per run: the new body begins uninterrupted.
    auto run = std::make_shared<Run>();
    run->body = std::move(body);
    auto threadsRun = std::make_unique<std::shared_ptr<Run>>(run);
    int failure = creationFailureForTesting.load(std::memory_order_relaxed);
    if (failure == 0) failure = pthread_create(&run->id, nullptr, &Thread::threadProc, threadsRun.get());
    if (failure != 0) return;  // the body never runs; stop, join and the destructor return at once
    threadsRun.release();      // the new thread owns it now
    run_ = std::move(run);
}

void Thread::interrupt() {
    if (run_ != nullptr) run_->notifier.interruptEvent_.set();
}

bool Thread::isOwnThread() const { return currentRun == run_.get(); }

void Thread::join() {
    if (run_ == nullptr) return;
    if (isOwnThread()) {
        // Nobody is left to wait for this thread: it frees its own system
        // resources when it ends, and its Run through its own reference.
        pthread_detach(pthread_self());
        run_.reset();
        return;
    }
    void* result = nullptr;
    if (pthread_join(run_->id, &result) != 0) return;
    exitCode_ = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result));
    run_.reset();
}

void Thread::stop() {
    if (run_ == nullptr) return;
    interrupt();
    join();
}

bool Thread::isStarted() const { return run_ != nullptr; }

uint32_t Thread::getExitCode() const { return exitCode_; }

void setThreadCreationFailureForTesting(int errorCode) {
    creationFailureForTesting.store(errorCode, std::memory_order_relaxed);
}

void* Thread::threadProc(void* run) {
    // Held to the end: when the owner let the thread go, this is the last
    // reference, and the body is released here, after it returned.
    const std::shared_ptr<Run> self =
        std::move(*std::unique_ptr<std::shared_ptr<Run>>(static_cast<std::shared_ptr<Run>*>(run)));
    currentRun = self.get();
    uint32_t exitCode = 0;
    try {
        // An empty body raises std::bad_function_call here.
        self->body(self->notifier);
    } catch (const std::exception&) {
        exitCode = kExitFailure;
#if defined(__GLIBCXX__)
    } catch (abi::__forced_unwind&) {
        throw;  // thread cancellation must unwind through
#endif
    } catch (...) {
        // Not from the standard hierarchy: still a failed body, not a dead process.
        exitCode = kExitFailure;
    }
    currentRun = nullptr;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(exitCode));
}

}  // namespace tessary
