#pragma once
// A body run on an operating-system thread of its own, interrupted
// cooperatively through its ThreadNotifier and joined by its owner.

#include <cstdint>
#include <functional>
#include <memory>

#include <tessary/Export.h>
#include <tessary/thread/Event.h>

namespace tessary {

class Thread;

/// The body's only view of its Thread: its three interruption points. Shared
/// by the Thread and the thread it runs, one per start; used by the body on
/// its thread, while the owner interrupts from its own.
class TESSARY_API ThreadNotifier {
public:
    /// Not interrupted.
    ThreadNotifier() = default;
    ThreadNotifier(const ThreadNotifier&) = delete;
    ThreadNotifier& operator=(const ThreadNotifier&) = delete;

    /// A 1 ms pause; throws InterruptedException if interrupted before or during it.
    void sleep();
    /// Waits for `event` or the interrupt; the interrupt wins and throws
    /// InterruptedException. Returns true when `event` is signalled; does not reset it.
    bool wait(Event& event);
    /// True while an interruption is pending; never blocks, never throws InterruptedException.
    bool isInterrupted() const;

private:
    friend class Thread;
    Event interruptEvent_;
};

/// A body run on an operating-system thread of its own, stopped
/// cooperatively: interrupt() makes the body's next sleep() or wait() on its
/// ThreadNotifier throw InterruptedException. An exception that escapes the
/// body ends the thread with kExitFailure; it is not rethrown anywhere.
///
/// The operations are for the owner's thread (the one that starts, stops and
/// destroys it); interrupt() may also come from any other.
class TESSARY_API Thread {
public:
    /// What the thread runs; it holds what it needs by value or by a pointer
    /// to an owner that stops the Thread before it goes.
    using Body = std::function<void(ThreadNotifier&)>;

    /// The exit code of a thread whose body let an exception escape (or was empty).
    static constexpr uint32_t kExitFailure = 0xFFFFFFFFu;

    /// Holds no thread.
    Thread();
    /// stop(), then the body and the notifier are released (by the thread
    /// itself, when it was let go from its own body).
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /// Stores the body, clears the interrupt and runs the body on a new thread.
    /// A thread still held is stopped (interrupted and joined) first. If the
    /// system cannot create the thread, nothing is reported and isStarted()
    /// stays false.
    void start(Body body);
    /// Asks the body to stop at its next interruption point; does not wait.
    void interrupt();
    /// Waits without limit for the thread to end and releases it; returns at
    /// once when no thread was started. Called from the thread's own body,
    /// which cannot wait for itself, it lets the thread go instead: the thread
    /// ends on its own when its body returns and then frees its body and
    /// notifier, so this object may be destroyed while the body still runs.
    void join();
    /// interrupt() and join() when a thread is held; otherwise nothing.
    void stop();

    /// A thread is held (started and not yet joined).
    bool isStarted() const;
    /// The exit code of the last joined thread: 0 when its body returned,
    /// kExitFailure when an exception escaped it. A thread let go from its own
    /// body leaves it unchanged.
    uint32_t getExitCode() const;

private:
    // What the running thread uses: shared with it, so that it outlives this
    // object when the thread was let go from its own body.
    struct Run;
    // The entry of the new thread; `run` is a heap copy of its shared Run.
    // Returns the exit code.
    static void* threadProc(void* run);
    bool isOwnThread() const;

    std::shared_ptr<Run> run_;  // set from start until joined or let go
    uint32_t exitCode_ = 0;
};

}  // namespace tessary
