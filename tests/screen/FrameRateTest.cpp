// The frame loop's pace on a test clock: passes spaced by a frame-rate
// limit, the time each pass tells its callbacks, and a loop that rests while
// its callbacks say nothing changed until something needs a pass. Sleeps
// are the ones the loop asks for, never measured on the wall clock.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <tessary/platform/Clock.h>
#include <tessary/screen/Screen.h>
#include <tessary/sprite/FillRectSprite.h>
#include "platform/ClockForTesting.h"
#include "platform/MemoryDeviceContext.h"
#include "screen/FrameLoop.h"
#include "tests/screen/ScreenTestSupport.h"

namespace tessary {
namespace {

using testing::PassCounter;
using testing::waitUntil;

std::atomic<uint64_t> fakeMicroseconds{0};
std::mutex sleepsMutex;
std::vector<uint64_t> sleepsAsked;

uint64_t readFakeMicroseconds() { return fakeMicroseconds.load(); }
// The millisecond clock stands still: no pause of the loop without a limit.
uint32_t readStillMilliseconds() { return 0; }

void sleepOnFakeClock(uint64_t microseconds) {
    {
        std::lock_guard<std::mutex> lock(sleepsMutex);
        sleepsAsked.push_back(microseconds);
    }
    fakeMicroseconds += microseconds;
}

std::vector<uint64_t> getSleepsAsked() {
    std::lock_guard<std::mutex> lock(sleepsMutex);
    return sleepsAsked;
}

// Time moves only when the loop sleeps or a test moves it.
class FakeTime {
public:
    explicit FakeTime(uint64_t start) {
        fakeMicroseconds = start;
        {
            std::lock_guard<std::mutex> lock(sleepsMutex);
            sleepsAsked.clear();
        }
        setMicrosecondClockSourceForTesting(&readFakeMicroseconds);
        setClockSourceForTesting(&readStillMilliseconds);
        FrameLoop::setSleepForTesting(&sleepOnFakeClock);
    }
    ~FakeTime() {
        FrameLoop::setSleepForTesting(nullptr);
        setClockSourceForTesting(nullptr);
        setMicrosecondClockSourceForTesting(nullptr);
    }
    FakeTime(const FakeTime&) = delete;
    FakeTime& operator=(const FakeTime&) = delete;
};

TEST(FrameRateLimitTest, AcceptsFiniteRatesOfZeroOrMore) {
    MemoryDeviceContext dc(16, 16);
    Screen screen(dc, 16, 16, fixedWorkers(1));
    EXPECT_EQ(0.0, screen.getFrameRateLimit());
    for (const double rate : {-1.0, -0.0001, std::nan(""), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(screen.setFrameRateLimit(rate), std::invalid_argument) << rate;
        EXPECT_EQ(0.0, screen.getFrameRateLimit()) << rate;
    }
    for (const double rate : {60.0, 1e-300, 1e300, 0.0}) {
        screen.setFrameRateLimit(rate);
        EXPECT_EQ(rate, screen.getFrameRateLimit());
    }
}

TEST(FrameRateLimitTest, PassesKeepTheirSlotsAndTheSleepsMakeUpTheRestOfEachPeriod) {
    const uint64_t start = 1000000;
    FakeTime time(start);
    MemoryDeviceContext dc(16, 16);
    Screen screen(dc, 16, 16, fixedWorkers(2));
    screen.setFrameRateLimit(50);  // a pass every 20 ms
    // How long each pass takes on the test clock.
    const uint64_t spent[] = {0, 5000, 25000, 0, 45000, 0, 0, 0};
    std::vector<FrameInfo> infos;  // the frame thread's, read after stop
    std::atomic<std::size_t> calls{0};
    screen.addFrameCallback([&](Screen&, const FrameInfo& info) {
        if (infos.size() < std::size(spent)) {
            infos.push_back(info);
            fakeMicroseconds += spent[infos.size() - 1];
        }
        ++calls;
        return FrameResult::Continue;
    });
    screen.start();
    ASSERT_TRUE(waitUntil([&] { return calls.load() >= std::size(spent); }));
    screen.stop();

    // Late by less than a period (pass 4), a pass keeps its slot; further
    // behind (pass 6) the slots start again from it.
    const uint64_t expectedTimes[] = {0, 20000, 40000, 65000, 80000, 125000, 145000, 165000};
    const uint64_t expectedIntervals[] = {0, 20000, 20000, 25000, 15000, 45000, 20000, 20000};
    ASSERT_EQ(std::size(spent), infos.size());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        EXPECT_EQ(start + expectedTimes[i], infos[i].time) << "pass " << i + 1;
        EXPECT_EQ(expectedIntervals[i], infos[i].interval) << "pass " << i + 1;
    }
    const std::vector<uint64_t> expectedSleeps = {20000, 15000, 15000, 20000, 20000, 20000};
    std::vector<uint64_t> sleeps = getSleepsAsked();
    ASSERT_GE(sleeps.size(), expectedSleeps.size());
    sleeps.resize(expectedSleeps.size());
    EXPECT_EQ(expectedSleeps, sleeps);
}

TEST(FrameRateLimitTest, WithoutALimitCallbacksOfEitherKindRunPassAfterPassWithoutSleeping) {
    FakeTime time(0);
    MemoryDeviceContext dc(16, 16);
    Screen screen(dc, 16, 16, fixedWorkers(2));
    uint64_t timedCalls = 0;  // the frame thread's
    screen.addFrameCallback([&timedCalls](Screen&, const FrameInfo&) {
        ++timedCalls;
        return FrameResult::Continue;
    });
    PassCounter passes;
    passes.attach(screen);
    screen.start();
    ASSERT_TRUE(passes.waitForPass(50));
    screen.stop();
    EXPECT_EQ(screen.getPassCount(), passes.getPasses());
    EXPECT_EQ(screen.getPassCount(), timedCalls);
    EXPECT_TRUE(getSleepsAsked().empty());
    EXPECT_EQ(0u, screen.getPauseCount());
}

// Waits, on the wall clock, long enough for a pass that should not come.
void giveTheLoopAChance() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

TEST(FrameRestTest, IdleCallbacksLetTheLoopRestUntilSomethingNeedsAPass) {
    const uint64_t start = 5000000;
    FakeTime time(start);
    MemoryDeviceContext dc(64, 64);
    Screen screen(dc, 64, 64, fixedWorkers(2));
    const auto square = screen.createFillRectSprite(1, Rect{3, 4, 13, 9}, 1, Color::rgb(255, 0, 0));
    testing::showSprite(*square);
    std::vector<uint64_t> times;  // the frame thread's, read after stop
    std::atomic<uint64_t> calls{0};
    auto idle = [&](Screen&, const FrameInfo& info) {
        times.push_back(info.time);
        ++calls;
        return FrameResult::Idle;
    };
    screen.addFrameCallback(idle);
    screen.start();
    // The first pass composes the square; then nothing is left to do.
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 1; }));
    giveTheLoopAChance();
    EXPECT_EQ(1u, screen.getPassCount());
    EXPECT_EQ(1u, screen.getComposedFrameCount());

    struct Wake {
        const char* name;
        std::function<void()> cause;
        uint64_t callsAfter;
    };
    const Wake wakes[] = {
        {"requestFrame", [&] { screen.requestFrame(); }, 2},
        {"invalidateAll", [&] { screen.invalidateAll(); }, 3},
        // Two calls: the new one runs too.
        {"addFrameCallback", [&] { screen.addFrameCallback(idle); }, 5},
        {"requestFrameAt", [&] { screen.requestFrameAt(start + 30000); }, 7},
    };
    for (const Wake& wake : wakes) {
        SCOPED_TRACE(wake.name);
        wake.cause();
        ASSERT_TRUE(waitUntil([&] { return calls.load() == wake.callsAfter; }));
        giveTheLoopAChance();
        EXPECT_EQ(wake.callsAfter, calls.load());
    }
    screen.stop();
    EXPECT_EQ(5u, screen.getPassCount());
    EXPECT_EQ(2u, screen.getComposedFrameCount());
    // Only the requested time made the loop sleep on the clock: the rest
    // before it waited for a wake-up.
    EXPECT_EQ(std::vector<uint64_t>{30000}, getSleepsAsked());
    ASSERT_EQ(7u, times.size());
    EXPECT_EQ(start, times[4]);
    EXPECT_EQ(start + 30000, times[5]);
}

TEST(FrameRestTest, CallbacksThatKeepMovingRunAtTheLimitAndTheLoopRestsOnceTheyAreIdle) {
    FakeTime time(0);
    MemoryDeviceContext dc(16, 16);
    Screen screen(dc, 16, 16, fixedWorkers(1));
    screen.setFrameRateLimit(100);
    std::atomic<int> calls{0};
    screen.addFrameCallback(
        [&calls](Screen&, const FrameInfo&) { return ++calls < 4 ? FrameResult::Continue : FrameResult::Idle; });
    // Asks to go after its second call: the loop does not wait for it.
    screen.addFrameCallback(
        [](Screen&, const FrameInfo& info) { return info.interval > 0 ? FrameResult::Remove : FrameResult::Idle; });
    screen.start();
    ASSERT_TRUE(waitUntil([&] { return calls.load() == 4; }));
    giveTheLoopAChance();
    screen.stop();
    EXPECT_EQ(4, calls.load());
    EXPECT_EQ(4u, screen.getPassCount());
    EXPECT_EQ((std::vector<uint64_t>{10000, 10000, 10000}), getSleepsAsked());
}

TEST(FrameRestTest, StopEndsASleepOfTheLimitAndALowerLimitEndsItToo) {
    MemoryDeviceContext dc(16, 16);
    Screen screen(dc, 16, 16, fixedWorkers(2));
    // A pass every 1000 seconds.
    screen.setFrameRateLimit(0.001);
    PassCounter passes;
    passes.attach(screen);
    screen.start();
    ASSERT_TRUE(passes.waitForPass(1));
    screen.stop();
    EXPECT_FALSE(screen.isRunning());

    screen.start();
    ASSERT_TRUE(passes.waitForPass(2));
    screen.setFrameRateLimit(0);
    EXPECT_TRUE(passes.waitForPass(10));
    screen.stop();
}

}  // namespace
}  // namespace tessary
