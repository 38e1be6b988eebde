// Manual-reset, wake-all events across threads: state, time-outs, the wait on
// several events and its ordering, and real failures of the system calls.

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <tessary/thread/Event.h>
#include <tessary/thread/Exception.h>
#include "thread/EventForTesting.h"

namespace tessary {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The machine is shared and noisy: lower bounds are exact, upper bounds only
// catch waits that plainly ignore their time-out or their event.
constexpr milliseconds kGenerous{4000};

// Truncates to whole milliseconds, so 49.9 ms reads as 49; a lower-bound check on this value
// therefore passes only once the full time has passed.
milliseconds elapsedSince(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// Sleeps the calling thread for at least ms milliseconds; tests use it to give other threads time
// to block before a set().
void pause(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }

// A default-constructed event starts non-signalled, and wait(0) only polls the state without
// blocking.
TEST(EventStateTest, NewEventIsNotSignalled) {
    const Event event;
    EXPECT_FALSE(event.wait(0));
}

// Checks the manual-reset behaviour: neither repeated waits on one thread nor waits from other
// threads clear the state. Three readers polling ten times each must all see it signalled, giving
// 30.
TEST(EventStateTest, StaysSignalledUntilResetForEveryThread) {
    Event event;
    event.set();
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(event.wait(0));
    std::vector<std::thread> readers;
    // Atomic because the three readers add to it at the same time.
    std::atomic<int> seen{0};
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            for (int j = 0; j < 10; ++j) seen += event.wait(0) ? 1 : 0;
        });
    }
    // Every reader is joined before seen is read, so all 30 increments are in.
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(30, seen.load());
    event.reset();
    EXPECT_FALSE(event.wait(0));
}

// Sets are not counted: three sets are undone by a single reset, so the next poll reports false.
TEST(EventStateTest, RepeatedSetIsUndoneByOneReset) {
    Event event;
    event.set();
    event.set();
    event.set();
    EXPECT_TRUE(event.wait(0));
    event.reset();
    EXPECT_FALSE(event.wait(0));
}

// Resetting an already non-signalled event is a no-op and does not stop a later set from taking
// effect.
TEST(EventStateTest, ResettingANonSignalledEventChangesNothing) {
    Event event;
    event.reset();
    event.reset();
    EXPECT_FALSE(event.wait(0));
    event.set();
    EXPECT_TRUE(event.wait(0));
}

// Setting one event leaves another untouched.
TEST(EventStateTest, EventsAreIndependent) {
    Event first;
    Event second;
    first.set();
    EXPECT_TRUE(first.wait(0));
    EXPECT_FALSE(second.wait(0));
}

// A zero time-out only tests the state; the upper bound only catches a wait that blocks.
TEST(EventTimeoutTest, ZeroOnlyTests) {
    const Event event;
    const auto start = Clock::now();
    EXPECT_FALSE(event.wait(0));
    EXPECT_LT(elapsedSince(start), kGenerous);
}

// Measured in microseconds and required to be at least 1000, so a wait that returns even slightly
// before its full millisecond fails.
TEST(EventTimeoutTest, OneMillisecondElapsesInFull) {
    const Event event;
    const auto start = Clock::now();
    EXPECT_FALSE(event.wait(1));
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    EXPECT_GE(elapsed.count(), 1000);
    EXPECT_LT(elapsed, kGenerous);
}

// The second elapsedSince call reads a later time than the first, so both bounds hold for the same
// wait.
TEST(EventTimeoutTest, FiftyMillisecondsElapseInFull) {
    const Event event;
    const auto start = Clock::now();
    EXPECT_FALSE(event.wait(50));
    EXPECT_GE(elapsedSince(start).count(), 50);
    EXPECT_LT(elapsedSince(start), kGenerous);
}

// Once set, every time-out, kInfinite included, returns true immediately.
TEST(EventTimeoutTest, SignalledEventReturnsAtOnceWhateverTheTimeout) {
    Event event;
    event.set();
    const auto start = Clock::now();
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.wait(1));
    EXPECT_TRUE(event.wait(50));
    EXPECT_TRUE(event.wait(Event::kInfinite));
    EXPECT_LT(elapsedSince(start), kGenerous);
}

// Time-outs are unsigned: the ones above the signed range must still wait
// (not return at once, nor fail) and still end when the event is set.
class LongTimeoutTest : public ::testing::TestWithParam<uint32_t> {};

// The setter sets the event after 30 ms. The wait must return true no earlier than that, so it did
// not return at once, and well within kGenerous, so it woke on the set rather than running out its
// time-out, the shortest of which is 50000 ms.
TEST_P(LongTimeoutTest, EndsWhenAnotherThreadSets) {
    Event event;
    const auto start = Clock::now();
    std::thread setter([&] {
        pause(30);
        event.set();
    });
    EXPECT_TRUE(event.wait(GetParam()));
    EXPECT_GE(elapsedSince(start).count(), 30);
    EXPECT_LT(elapsedSince(start), kGenerous);
    // Joined before event goes out of scope, since the setter holds it by reference.
    setter.join();
}

// Names each instance after its time-out, e.g. 50000 becomes "50000ms" and kInfinite becomes
// "Infinite".
std::string timeoutName(const ::testing::TestParamInfo<uint32_t>& timeout) {
    return timeout.param == Event::kInfinite ? "Infinite" : std::to_string(timeout.param) + "ms";
}

// The values straddle the top of the signed 32-bit range (0x7FFFFFFF and 0x80000000) and run up to
// kInfinite.
INSTANTIATE_TEST_SUITE_P(Timeouts, LongTimeoutTest,
                         ::testing::Values(50000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, Event::kInfinite),
                         timeoutName);

// Four waiters block without a time-out. None may return within 20 ms, and then one set() must
// release all four and leave the event signalled.
TEST(EventWakeTest, SetReleasesEveryWaiterAndStaysSignalled) {
    Event event;
    constexpr int kWaiters = 4;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            if (event.wait(Event::kInfinite)) ++released;
        });
    }
    // Gives the waiters time to block. A waiter that starts late still sees the event signalled,
    // so the final count holds either way.
    pause(20);
    EXPECT_EQ(0, released.load());
    event.set();
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(kWaiters, released.load());
    EXPECT_TRUE(event.wait(0));
}

// Set and reset from many threads at once must leave a plain boolean behind:
// the last operation decides, whatever happened before.
TEST(EventWakeTest, ConcurrentSetsAndResetsKeepABooleanState) {
    // Each of the two rounds adds a setter, a resetter and a poller, making six threads with 2000
    // operations each. The poll results are ignored; only the state after the join is checked.
    Event event;
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i) {
        workers.emplace_back([&] {
            for (int j = 0; j < 2000; ++j) event.set();
        });
        workers.emplace_back([&] {
            for (int j = 0; j < 2000; ++j) event.reset();
        });
        workers.emplace_back([&] {
            for (int j = 0; j < 2000; ++j) event.wait(0);
        });
    }
    for (std::thread& worker : workers) worker.join();
    event.set();
    EXPECT_TRUE(event.wait(0));
    event.reset();
    EXPECT_FALSE(event.wait(0));
}

// The hand-off of one frame: the owner sets start and waits for done; the
// worker resets start and sets done. Any lost or doubled signal hangs or
// miscounts.
TEST(EventWakeTest, PairedHandOffNeverLosesASignal) {
    // start carries the owner's signal to the worker, and done carries the worker's reply back.
    Event start;
    Event done;
    constexpr int kRounds = 500;
    int rounds = 0;  // written by the worker between the two events only
    std::thread worker([&] {
        for (int i = 0; i < kRounds; ++i) {
            // The worker resets start before it sets done. The owner sets start again only after
            // seeing done, so this reset can never erase the next round's set. Resetting after
            // done.set() could wipe that set and hang.
            start.wait(Event::kInfinite);
            start.reset();
            ++rounds;
            done.set();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        start.set();
        ASSERT_TRUE(done.wait(Event::kInfinite));
        // Reset before the next start.set(). The worker cannot set done again until it sees start,
        // so the next reply is never lost to this reset.
        done.reset();
        // Reading rounds here relies on done's set and wait ordering the worker's increment before
        // this read.
        EXPECT_EQ(i + 1, rounds);
    }
    worker.join();
    // After the last round each side has reset its event, so neither is left signalled.
    EXPECT_FALSE(start.wait(0));
    EXPECT_FALSE(done.wait(0));
}

// What a thread writes before set() is visible to every thread whose wait saw
// the event signalled, without any reset in between.
TEST(EventWakeTest, SetPublishesEarlierWritesToTheWaiters) {
    // The writer sets single, then multi. other is never set.
    Event single;
    Event other;
    Event multi;
    int singlePayload = 0;
    int multiPayload = 0;
    std::thread writer([&] {
        singlePayload = 7;
        single.set();
        multiPayload = 9;
        multi.set();
    });
    std::thread singleReader([&] {
        single.wait(Event::kInfinite);
        EXPECT_EQ(7, singlePayload);
    });
    std::thread multiReader([&] {
        // Because other is never set, the multi-wait can only return position 1, and only after
        // multi is set.
        const Event* const sequence[] = {&other, &multi};
        EXPECT_EQ(1, Event::wait(sequence, sequence + 2));
        EXPECT_EQ(9, multiPayload);
    });
    // Busy-polls with wait(0), checking that a zero-time-out poll that sees the event signalled
    // also sees the earlier write.
    std::thread pollingReader([&] {
        while (!single.wait(0)) std::this_thread::yield();
        EXPECT_EQ(7, singlePayload);
    });
    writer.join();
    singleReader.join();
    multiReader.join();
    pollingReader.join();
}

// count events are created and the ones at the signalled positions are set in the listed order.
// expected is the index the multi-wait must return.
struct MultiWaitCase {
    int count;
    std::vector<int> signalled;
    int expected;
};

// "Of5_Set4And2": five events, the ones at positions 4 and 2 set.
void PrintTo(const MultiWaitCase& c, std::ostream* os) {
    *os << "Of" << c.count << "_Set";
    // The separator is empty before the first position and "And" after it, so {4, 2} prints
    // "4And2".
    const char* separator = "";
    for (const int position : c.signalled) {
        *os << separator << position;
        separator = "And";
    }
}

class MultiWaitTest : public ::testing::TestWithParam<MultiWaitCase> {};

TEST_P(MultiWaitTest, ReportsTheEarliestSignalledPosition) {
    const MultiWaitCase& test = GetParam();
    // Each event sits behind a unique_ptr, so its address stays fixed while the vectors grow;
    // sequence keeps these raw addresses.
    std::vector<std::unique_ptr<Event>> events;
    std::vector<const Event*> sequence;
    for (int i = 0; i < test.count; ++i) {
        events.push_back(std::make_unique<Event>());
        sequence.push_back(events.back().get());
    }
    // Events are set in list order, so case {1, 0} sets position 1 first. The expected 0 shows the
    // result depends on position, not on which was set first.
    for (const int position : test.signalled) events[static_cast<std::size_t>(position)]->set();
    // The multi-wait takes a [begin, end) range of pointers to const events and returns the index
    // of the earliest signalled one.
    EXPECT_EQ(test.expected, Event::wait(sequence.data(), sequence.data() + sequence.size()));
    // The wait consumes nothing.
    for (const int position : test.signalled) EXPECT_TRUE(events[static_cast<std::size_t>(position)]->wait(0));
}

// For example, {5, {4, 2}, 2} sets positions 4 and 2 of five events, and 2 is the earliest. The
// 64-event case runs the same check over a longer sequence.
INSTANTIATE_TEST_SUITE_P(Orderings, MultiWaitTest,
                         ::testing::Values(MultiWaitCase{1, {0}, 0}, MultiWaitCase{2, {1}, 1}, MultiWaitCase{2, {0}, 0},
                                           MultiWaitCase{2, {0, 1}, 0}, MultiWaitCase{2, {1, 0}, 0},
                                           MultiWaitCase{5, {4, 2}, 2}, MultiWaitCase{5, {4}, 4},
                                           MultiWaitCase{64, {63, 40}, 40}),
                         ::testing::PrintToStringParamName());

// The same event may appear more than once, and the first position is reported.
TEST(MultiWaitTest, SameEventTwiceReportsTheFirstPosition) {
    Event event;
    event.set();
    const Event* const sequence[] = {&event, &event};
    EXPECT_EQ(0, Event::wait(sequence, sequence + 2));
}

// Only third is set, after 30 ms. The wait must block until then, return 2, and leave the other
// two events unset.
TEST(MultiWaitTest, BlocksUntilOneIsSetByAnotherThread) {
    Event first;
    Event second;
    Event third;
    const Event* const sequence[] = {&first, &second, &third};
    const auto start = Clock::now();
    std::thread setter([&] {
        pause(30);
        third.set();
    });
    EXPECT_EQ(2, Event::wait(sequence, sequence + 3));
    EXPECT_GE(elapsedSince(start).count(), 30);
    setter.join();
    EXPECT_FALSE(first.wait(0));
    EXPECT_FALSE(second.wait(0));
}

// An empty range whose ends are both null must throw a Win32Exception carrying the wait message
// and EINVAL instead of blocking.
TEST(MultiWaitTest, EmptySequenceFailsInsteadOfBlockingForever) {
    const Event* const* none = nullptr;
    try {
        Event::wait(none, none);
        FAIL() << "an empty wait returned";
    } catch (const Win32Exception& error) {
        EXPECT_STREQ("WaitForSingleObject API failed in tessary::Event::wait method.", error.what());
        EXPECT_EQ(static_cast<uint32_t>(EINVAL), error.getErrorCode());
    }
}

// Signals arriving while a thread waits must neither end the wait early nor
// turn into an error.
class SignalStorm {
public:
    // Installs a do-nothing SIGUSR1 handler and saves the previous action. It then starts a thread
    // that signals target every 500 µs until the storm is destroyed.
    explicit SignalStorm(pthread_t target) : target_(target) {
        struct sigaction action {};
        // A lambda without captures converts to the plain function pointer that sa_handler needs.
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no restart: every signal interrupts the wait
        sigaction(SIGUSR1, &action, &saved_);
        // The sender starts only after the handler is installed, because SIGUSR1's default action
        // would end the process.
        sender_ = std::thread([this] {
            while (!stop_.load()) {
                pthread_kill(target_, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    // Stops and joins the sender before restoring the old action, so no signal can arrive under
    // the default action.
    ~SignalStorm() {
        stop_ = true;
        sender_.join();
        sigaction(SIGUSR1, &saved_, nullptr);
    }
    SignalStorm(const SignalStorm&) = delete;
    SignalStorm& operator=(const SignalStorm&) = delete;

private:
    pthread_t target_;
    struct sigaction saved_ {};
    // Atomic because the destructor's thread writes it while the sender reads it.
    std::atomic<bool> stop_{false};
    std::thread sender_;
};

// A 60 ms wait with a signal every half millisecond must still return false and last the full 60
// ms.
TEST(EventSignalTest, TimedWaitUnderSignalsStillWaitsItsTime) {
    const Event event;
    const SignalStorm storm(pthread_self());
    const auto start = Clock::now();
    EXPECT_FALSE(event.wait(60));
    EXPECT_GE(elapsedSince(start).count(), 60);
    EXPECT_LT(elapsedSince(start), kGenerous);
}

// The setter sets first at about 60 ms and second at about 120 ms. Both the single wait and the
// multi-wait, which lists second twice and so returns 0, run under the storm.
TEST(EventSignalTest, UnlimitedWaitsUnderSignalsEndOnlyWhenSet) {
    Event first;
    Event second;
    std::thread setter([&] {
        pause(60);
        first.set();
        pause(60);
        second.set();
    });
    {
        // The storm's scope ends before setter.join(), so the signals stop before the test moves
        // on.
        const SignalStorm storm(pthread_self());
        EXPECT_TRUE(first.wait(Event::kInfinite));
        const Event* const sequence[] = {&second, &second};
        EXPECT_EQ(0, Event::wait(sequence, sequence + 2));
    }
    setter.join();
}

// Lowers the process's descriptor limit and uses up every descriptor below
// it; everything is given back when the scope ends.
class DescriptorExhaustion {
public:
    // Saves the limit and caps the soft limit at 256 when it is unlimited or higher. It then opens
    // eventfds until creation fails. At most 256 attempts are needed, since the limit is now at
    // most 256.
    DescriptorExhaustion() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        if (lowered.rlim_cur == RLIM_INFINITY || lowered.rlim_cur > kLimit) lowered.rlim_cur = kLimit;
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (rlim_t i = 0; i < kLimit; ++i) {
            const int fd = eventfd(0, EFD_CLOEXEC);
            // The first failure means no descriptor is left below the limit.
            if (fd < 0) break;
            fillers_.push_back(fd);
        }
    }
    // Closes the fillers before restoring the original limit.
    ~DescriptorExhaustion() {
        for (const int fd : fillers_) close(fd);
        setrlimit(RLIMIT_NOFILE, &saved_);
    }
    DescriptorExhaustion(const DescriptorExhaustion&) = delete;
    DescriptorExhaustion& operator=(const DescriptorExhaustion&) = delete;

private:
    static constexpr rlim_t kLimit = 256;
    rlimit saved_{};
    std::vector<int> fillers_;
};

TEST(EventFailureTest, CreationWithoutDescriptorsRaisesTheSystemError) {
    // UndefinedBehaviorSanitizer checks an object's dynamic type the first time
    // it meets it and needs a descriptor to probe memory then; without one it
    // reports a false "invalid vptr". Meeting the type once beforehand lets the
    // check run from its cache while descriptors are exhausted.
    try {
        // Warms up the type with error code 0. The copy is checked so the copy path is also
        // exercised before descriptors run out.
        throw Win32Exception(0, formatMessage("%s", "warm-up"));
    } catch (const Win32Exception& warmUp) {
        const auto copy = std::make_unique<Win32Exception>(warmUp);
        EXPECT_EQ(0u, copy->getErrorCode());
    }
    std::unique_ptr<Win32Exception> caught;
    {
        // The error is copied out of the scope, so the assertions run after the fillers are closed
        // and the limit is restored.
        const DescriptorExhaustion exhaustion;
        try {
            const Event event;
        } catch (const Win32Exception& error) {
            caught = std::make_unique<Win32Exception>(error);
        }
    }
    // A null caught means construction succeeded without a free descriptor.
    ASSERT_NE(nullptr, caught) << "the event was created without a descriptor";
    EXPECT_STREQ("CreateEvent API failed in tessary::Event::Event method.", caught->what());
    // EMFILE is the errno for reaching the per-process descriptor limit.
    EXPECT_EQ(static_cast<uint32_t>(EMFILE), caught->getErrorCode());
    // With descriptors back, events work again.
    Event event;
    event.set();
    EXPECT_TRUE(event.wait(0));
}

// Makes the system refuse event operations for as long as it lives.
class RefusedEventOperations {
public:
    // Arms refusal of the given operations with errorCode. The destructor's call with 0, 0 ends
    // it.
    RefusedEventOperations(uint32_t operations, int errorCode) { setEventFailureForTesting(operations, errorCode); }
    ~RefusedEventOperations() { setEventFailureForTesting(0, 0); }
    RefusedEventOperations(const RefusedEventOperations&) = delete;
    RefusedEventOperations& operator=(const RefusedEventOperations&) = delete;
};

// Each operation is refused once with the event non-signalled and once signalled. The call must
// throw a Win32Exception with its own message and EBADF, and the state read afterwards must be
// unchanged.
TEST(EventFailureTest, ARefusedOperationRaisesItsErrorAndChangesNothing) {
    struct Case {
        EventOperationForTesting operation;
        std::function<void(Event&)> call;
        const char* message;
    };
    const Case cases[] = {
        {kEventSetOperation, [](Event& event) { event.set(); }, "SetEvent API failed in tessary::Event::set method."},
        {kEventResetOperation, [](Event& event) { event.reset(); },
         "ResetEvent API failed in tessary::Event::reset method."},
        {kEventWaitOperation, [](Event& event) { event.wait(0); },
         "WaitForSingleObject API failed in tessary::Event::wait method."},
        {kEventWaitOperation,
         [](Event& event) {
             // The multi-wait over a single event goes through the same wait operation and raises
             // the same message.
             const Event* const sequence[] = {&event};
             Event::wait(sequence, sequence + 1);
         },
         "WaitForSingleObject API failed in tessary::Event::wait method."},
    };
    for (const bool signalled : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.message);
            Event event;
            if (signalled) event.set();
            try {
                // refused lives inside the try, so unwinding destroys it before the catch runs.
                // The state check after the try therefore runs with operations allowed again.
                const RefusedEventOperations refused(c.operation, EBADF);
                c.call(event);
                ADD_FAILURE() << "the refused operation went through";
            } catch (const Win32Exception& error) {
                EXPECT_STREQ(c.message, error.what());
                EXPECT_EQ(static_cast<uint32_t>(EBADF), error.getErrorCode());
            }
            EXPECT_EQ(signalled, event.wait(0));
        }
    }
}

}  // namespace
}  // namespace tessary
