// The life of a Thread: bodies that return or throw, cooperative interruption
// at the three interruption points, join, restart, stop and destruction.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <tessary/thread/Event.h>
#include <tessary/thread/Exception.h>
#include <tessary/thread/Thread.h>
#include "thread/ThreadForTesting.h"

namespace tessary {
namespace {

// This is the exact what() text of the InterruptedException thrown by the notifier's sleep. The
// tests compare it whole, so any change to the message must be made here too.
const char kSleepInterrupted[] = "Thread interupted in tessary::ThreadNotifier::sleep method.";
const char kWaitInterrupted[] = "Thread interupted in tessary::ThreadNotifier::wait method.";

// Sets a flag when its scope ends, by return or by unwinding.
class EndMarker {
public:
    // The marker holds only a reference, so the flag must outlive the marker. The tests keep it in
    // the test's own frame.
    explicit EndMarker(std::atomic<bool>& ended) : ended_(ended) {}
    // This runs on unwinding as well as on return. A true flag therefore proves the body's frame
    // was left even when InterruptedException escaped it.
    ~EndMarker() { ended_ = true; }
    EndMarker(const EndMarker&) = delete;
    EndMarker& operator=(const EndMarker&) = delete;

private:
    std::atomic<bool>& ended_;
};

// The only way out of this loop is an exception from sleep. A body built on it ends only by
// interruption, and the tests expect kExitFailure unless the body catches the exception.
void sleepForever(ThreadNotifier& notifier) {
    for (;;) notifier.sleep();
}

TEST(ThreadExitTest, BodyThatReturnsEndsWithZero) {
    Thread thread;
    std::atomic<bool> ran{false};
    thread.start([&](ThreadNotifier&) { ran = true; });
    EXPECT_TRUE(thread.isStarted());
    thread.join();
    EXPECT_TRUE(ran.load());
    EXPECT_FALSE(thread.isStarted());
    // A body that returns normally leaves exit code 0, and joining clears isStarted.
    EXPECT_EQ(0u, thread.getExitCode());
}

TEST(ThreadExitTest, EmptyBodyEndsWithFailure) {
    Thread thread;
    // A default-constructed Body is empty. start still accepts it, and the run is expected to end
    // with kExitFailure rather than crash.
    thread.start(Thread::Body());
    thread.join();
    EXPECT_EQ(Thread::kExitFailure, thread.getExitCode());
    EXPECT_EQ(0xFFFFFFFFu, Thread::kExitFailure);
}

struct EscapeCase {
    const char* name;
    std::function<void()> raise;
};

// googletest finds this through argument-dependent lookup and prints the case name instead of the
// object's raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class ThreadEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(ThreadEscapeTest, EscapingErrorEndsWithFailureAndReachesNoOne) {
    Thread thread;
    // The function is copied out of the parameter, so the body owns its own callable and does not
    // refer to the test parameter object.
    const std::function<void()> raise = GetParam().raise;
    thread.start([raise](ThreadNotifier&) { raise(); });
    thread.join();
    EXPECT_FALSE(thread.isStarted());
    EXPECT_EQ(Thread::kExitFailure, thread.getExitCode());
    // The Thread is as good as new.
    thread.start([](ThreadNotifier&) {});
    thread.join();
    EXPECT_EQ(0u, thread.getExitCode());
}

// Each case lets a different kind of error escape the body. Calling an empty std::function throws
// std::bad_function_call. The name lambda turns each case's name into the test-name suffix.
INSTANTIATE_TEST_SUITE_P(
    Errors, ThreadEscapeTest,
    ::testing::Values(
        EscapeCase{"Io", [] { throw IoException(formatMessage("Invalid file format in %s method.", "x")); }},
        EscapeCase{"Interrupted",
                   [] { throw InterruptedException(formatMessage("Thread interupted in %s method.", "x")); }},
        EscapeCase{"Win32", [] { throw Win32Exception(5, formatMessage("ReadFile API failed in %s method.", "x")); }},
        EscapeCase{"Base", [] { throw Exception(formatMessage("Out of memory in %s method.", "x")); }},
        EscapeCase{"BadAlloc", [] { throw std::bad_alloc(); }},
        EscapeCase{"BadFunctionCall", [] { std::function<void()>()(); }},
        EscapeCase{"Runtime", [] { throw std::runtime_error("runtime"); }},
        // Not from the standard hierarchy: still a failed body, not a dead process.
        EscapeCase{"NonStandard", [] { throw 42; }}),
    [](const ::testing::TestParamInfo<EscapeCase>& param) { return std::string(param.param.name); });

// The interrupt is sent before `go` is set, so the body meets its first sleep with the interrupt
// already pending. All three sleeps are expected to throw, so catching an InterruptedException
// does not clear the pending interrupt.
TEST(ThreadInterruptTest, InterruptBeforeTheFirstSleepMakesEverySleepThrow) {
    Thread thread;
    Event go;
    std::vector<std::string> messages;  // the body's; read only after join
    thread.start([&](ThreadNotifier& notifier) {
        go.wait(Event::kInfinite);  // not an interruption point
        for (int i = 0; i < 3; ++i) {
            try {
                notifier.sleep();
                messages.emplace_back("slept");
            } catch (const InterruptedException& error) {
                messages.emplace_back(error.what());
            }
        }
    });
    thread.interrupt();
    go.set();
    thread.join();
    EXPECT_EQ(std::vector<std::string>(3, kSleepInterrupted), messages);
    // The body caught every interruption itself, so the run still counts as a normal return.
    EXPECT_EQ(0u, thread.getExitCode());
}

TEST(ThreadInterruptTest, UninterruptedSleepJustPauses) {
    Thread thread;
    // This starts as true, so the test fails if the body never reached the assignment.
    bool interrupted = true;
    thread.start([&](ThreadNotifier& notifier) {
        notifier.sleep();
        notifier.sleep();
        interrupted = notifier.isInterrupted();
    });
    thread.join();
    EXPECT_EQ(0u, thread.getExitCode());
    EXPECT_FALSE(interrupted);
}

TEST(ThreadInterruptTest, IsInterruptedReportsWithoutThrowing) {
    Thread thread;
    // The interrupt is sent only after the body is polling. This makes the interrupt arrive during
    // the loop, not before it.
    std::atomic<bool> polling{false};
    thread.start([&](ThreadNotifier& notifier) {
        polling = true;
        while (!notifier.isInterrupted()) std::this_thread::yield();
        // Still pending, and still no exception.
        if (!notifier.isInterrupted()) throw std::logic_error("the interrupt went away");
    });
    while (!polling.load()) std::this_thread::yield();
    thread.interrupt();
    thread.join();
    EXPECT_EQ(0u, thread.getExitCode());
}

TEST(ThreadInterruptTest, InterruptFromAnotherThreadEndsTheBody) {
    Thread thread;
    thread.start(sleepForever);
    std::thread interrupter([&] { thread.interrupt(); });
    interrupter.join();
    thread.join();
    // The interrupt came from a std::thread other than the one that called start. It still ends
    // the body, and the escaping InterruptedException gives kExitFailure.
    EXPECT_EQ(Thread::kExitFailure, thread.getExitCode());
}

// The body reports what its notifier's wait did.
enum class WaitOutcome { NotRun, Returned, Interrupted };

struct NotifierWaitCase {
    const char* name;
    bool interruptPending;
    WaitOutcome expected;
};

void PrintTo(const NotifierWaitCase& c, std::ostream* os) { *os << c.name; }

class NotifierWaitTest : public ::testing::TestWithParam<NotifierWaitCase> {};

TEST_P(NotifierWaitTest, OnASignalledEventTheInterruptWins) {
    const NotifierWaitCase& test = GetParam();
    Thread thread;
    Event go;
    Event awaited;
    // The event is set before the body runs, so the wait would return at once. The
    // interrupt-pending case checks that the interrupt is reported anyway.
    awaited.set();
    WaitOutcome outcome = WaitOutcome::NotRun;
    std::string message;
    thread.start([&](ThreadNotifier& notifier) {
        go.wait(Event::kInfinite);
        try {
            // A false return maps to NotRun, so a wait that returns false also fails the Returned
            // case.
            outcome = notifier.wait(awaited) ? WaitOutcome::Returned : WaitOutcome::NotRun;
        } catch (const InterruptedException& error) {
            outcome = WaitOutcome::Interrupted;
            message = error.what();
        }
    });
    if (test.interruptPending) thread.interrupt();
    go.set();
    thread.join();
    EXPECT_EQ(test.expected, outcome);
    if (test.expected == WaitOutcome::Interrupted) {
        EXPECT_EQ(kWaitInterrupted, message);
    }
    EXPECT_TRUE(awaited.wait(0)) << "the notifier's wait must not reset the awaited event";
}

INSTANTIATE_TEST_SUITE_P(Cases, NotifierWaitTest,
                         ::testing::Values(NotifierWaitCase{"NoInterrupt", false, WaitOutcome::Returned},
                                           NotifierWaitCase{"InterruptPending", true, WaitOutcome::Interrupted}),
                         [](const ::testing::TestParamInfo<NotifierWaitCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(NotifierWaitTest, BlocksUntilTheEventIsSet) {
    Thread thread;
    Event awaited;
    std::atomic<bool> returned{false};
    thread.start([&](ThreadNotifier& notifier) { returned = notifier.wait(awaited); });
    // This gives the body time to block. The check that follows only shows the wait has not
    // returned yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load());
    awaited.set();
    thread.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(0u, thread.getExitCode());
}

TEST(NotifierWaitTest, InterruptEndsABlockedWait) {
    Thread thread;
    Event never;
    thread.start([&](ThreadNotifier& notifier) { notifier.wait(never); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // stop is expected to interrupt the blocked wait and then join. Afterwards the thread is not
    // started and the escaped exception gives kExitFailure.
    thread.stop();
    EXPECT_FALSE(thread.isStarted());
    EXPECT_EQ(Thread::kExitFailure, thread.getExitCode());
}

TEST(ThreadLifecycleTest, RestartAfterInterruptBeginsUninterrupted) {
    Thread thread;
    thread.start(sleepForever);
    thread.interrupt();
    thread.join();
    EXPECT_EQ(Thread::kExitFailure, thread.getExitCode());

    // This starts as true, so only a body that actually ran and saw no interrupt makes the test
    // pass.
    bool interrupted = true;
    thread.start([&](ThreadNotifier& notifier) {
        interrupted = notifier.isInterrupted();
        notifier.sleep();  // must not throw
    });
    thread.join();
    EXPECT_FALSE(interrupted);
    EXPECT_EQ(0u, thread.getExitCode());
}

TEST(ThreadLifecycleTest, BodyWindingDownSeesTheInterruptAgain) {
    Thread thread;
    int interruptionsSeen = 0;
    thread.start([&](ThreadNotifier& notifier) {
        try {
            sleepForever(notifier);
        } catch (const InterruptedException&) {
            ++interruptionsSeen;
        }
        try {
            notifier.sleep();
        } catch (const InterruptedException&) {
            ++interruptionsSeen;
        }
    });
    // stop is called right after start, so the interrupt may land before or during the first
    // sleep. Either way the body sees it twice, and because it catches both, the exit code is 0.
    thread.stop();
    EXPECT_EQ(2, interruptionsSeen);
    EXPECT_EQ(0u, thread.getExitCode());
}

TEST(ThreadLifecycleTest, StopAndJoinOfANeverStartedThreadReturnAtOnce) {
    Thread thread;
    thread.stop();
    thread.join();
    EXPECT_FALSE(thread.isStarted());
    EXPECT_EQ(0u, thread.getExitCode());
}

TEST(ThreadLifecycleTest, StopAfterTheBodyEndedStillJoins) {
    Thread thread;
    Event ended;
    thread.start([&](ThreadNotifier&) { ended.set(); });
    ended.wait(Event::kInfinite);
    // isStarted stays true after the body has ended and until someone joins the thread.
    EXPECT_TRUE(thread.isStarted());  // ended, not yet joined
    thread.stop();
    EXPECT_FALSE(thread.isStarted());
    EXPECT_EQ(0u, thread.getExitCode());
}

TEST(ThreadLifecycleTest, DestroyingARunningThreadWaitsForItsEnd) {
    std::atomic<bool> ended{false};
    Event running;
    auto thread = std::make_unique<Thread>();
    thread->start([&](ThreadNotifier& notifier) {
        const EndMarker marker(ended);
        running.set();
        sleepForever(notifier);
    });
    running.wait(Event::kInfinite);
    // Resetting the pointer runs the destructor. The destructor is expected to interrupt and join,
    // so `ended` is already true on the next line.
    thread.reset();
    EXPECT_TRUE(ended.load());
}

// Destroyed from its own body, a Thread cannot wait for itself: it lets the
// thread go, which keeps its notifier and body until the body returns.
TEST(ThreadLifecycleTest, DestroyedFromItsOwnBodyTheThreadEndsOnItsOwn) {
    // Its state is shared with the waiter: the thread frees nothing the test thread uses.
    class Released {
    public:
        explicit Released(std::promise<void> promise) : promise_(std::move(promise)) {}
        // Destroying this object makes the future ready. That happens when the body's captured
        // shared_ptr, its last owner, goes away.
        ~Released() { promise_.set_value(); }
        Released(const Released&) = delete;
        Released& operator=(const Released&) = delete;

    private:
        std::promise<void> promise_;
    };
    Event go;
    std::promise<void> release;
    // Ready when the body, the last thing the thread holds, is released.
    const std::future<void> released = release.get_future();
    bool interruptedAfterwards = false;
    auto thread = std::make_unique<Thread>();
    // The shared_ptr is captured by value into the body. Released is therefore destroyed only when
    // the thread drops its copy of the body.
    thread->start([&, releasedOnExit = std::make_shared<Released>(std::move(release))](ThreadNotifier& notifier) {
        go.wait(Event::kInfinite);  // until start() has returned
        // This destroys the Thread from its own body. Afterwards the notifier is still used, and
        // it is expected to report the interrupt that destruction raised.
        thread.reset();
        interruptedAfterwards = notifier.isInterrupted();
        // This only silences the unused-capture warning. The capture exists for its destructor.
        static_cast<void>(releasedOnExit);
    });
    go.set();
    // The 60-second bound turns a hang into a test failure instead of a blocked run.
    ASSERT_EQ(std::future_status::ready, released.wait_for(std::chrono::seconds(60)));
    EXPECT_EQ(nullptr, thread);
    EXPECT_TRUE(interruptedAfterwards);
}

TEST(ThreadLifecycleTest, StartingARunningThreadStopsTheOldBodyFirst) {
    Thread thread;
    std::atomic<bool> firstEnded{false};
    Event firstRunning;
    thread.start([&](ThreadNotifier& notifier) {
        const EndMarker marker(firstEnded);
        firstRunning.set();
        sleepForever(notifier);
    });
    firstRunning.wait(Event::kInfinite);
    bool secondInterrupted = true;
    thread.start([&](ThreadNotifier& notifier) { secondInterrupted = notifier.isInterrupted(); });
    // This is checked right after start returns. It shows that start ended the first body before
    // it began the second one.
    EXPECT_TRUE(firstEnded.load());
    thread.join();
    EXPECT_FALSE(secondInterrupted);
    EXPECT_EQ(0u, thread.getExitCode());
}

// All workers are interrupted first so they wind down together. Then each is joined in turn, and
// each must end with kExitFailure.
TEST(ThreadLifecycleTest, InterruptAllThenJoinEach) {
    constexpr int kWorkers = 6;
    std::vector<std::unique_ptr<Thread>> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.push_back(std::make_unique<Thread>());
        workers.back()->start(sleepForever);
    }
    for (auto& worker : workers) worker->interrupt();
    for (auto& worker : workers) {
        worker->join();
        EXPECT_EQ(Thread::kExitFailure, worker->getExitCode());
    }
}

// Makes every thread creation in the process fail while it lives.
class CreationFailure {
public:
    explicit CreationFailure(int errorCode) { setThreadCreationFailureForTesting(errorCode); }
    // Passing 0 turns the injected failure off, which lets later starts in the same process create
    // threads again.
    ~CreationFailure() { setThreadCreationFailureForTesting(0); }
    CreationFailure(const CreationFailure&) = delete;
    CreationFailure& operator=(const CreationFailure&) = delete;
};

TEST(ThreadCreationFailureTest, NothingIsReportedAndNothingRuns) {
    Thread thread;
    std::atomic<bool> ran{false};
    {
        // The inner scope ends the failure before the restart further down, and that restart is
        // expected to run the body.
        const CreationFailure failure(EAGAIN);
        thread.start([&](ThreadNotifier&) { ran = true; });
    }
    // A failed creation leaves the Thread not started. join and stop then return at once, the body
    // never ran, and no error code is exposed.
    EXPECT_FALSE(thread.isStarted());
    thread.join();
    thread.stop();
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(0u, thread.getExitCode());

    thread.start([&](ThreadNotifier&) { ran = true; });
    thread.join();
    EXPECT_TRUE(ran.load());
}

// `thread` is declared after `failure`, so it is destroyed first, while creation is still failing.
// The test ends only if destroying a never-created thread does not wait on a sleepForever body
// that never ran.
TEST(ThreadCreationFailureTest, DestroyingANeverCreatedThreadDoesNotWait) {
    const CreationFailure failure(EAGAIN);
    Thread thread;
    thread.start(sleepForever);
    EXPECT_FALSE(thread.isStarted());
}

}  // namespace
}  // namespace tessary
