// Running out of memory on the frame thread or a render worker, at each of
// their allocations in turn, from the start of the frame thread through
// several moving frames: once allocations succeed again the window shows the
// right picture, every callback has run exactly as often as before, the
// failure left a trace and isRunning() told the truth throughout.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include <tessary/screen/Screen.h>
#include <tessary/sprite/FillRectSprite.h>
#include "platform/MemoryDeviceContext.h"
#include "tests/screen/FailingAllocator.h"
#include "tests/screen/ScreenTestSupport.h"

namespace tessary {
namespace {

using testing::SparedAllocations;
using testing::waitUntil;

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;  // 51-row bands: 3 of them
constexpr uint64_t kMovingPasses = 4;

struct Outcome {
    std::vector<uint32_t> picture;
    bool allocationFailed = false;
};

// Opaque rectangles, so that any redraw gives the bytes of a full one.
Outcome runScene(uint32_t workers, uint64_t failingAllocation) {
    Outcome outcome;
    MemoryDeviceContext dc(kWidth, kHeight, 0, MemoryDeviceContext::Recording::CountOnly);
    Screen screen(dc, kWidth, kHeight, fixedWorkers(workers));
    testing::showSprite(*screen.createFillRectSprite(0, Rect{0, 0, kWidth, kHeight}, 0, Color::rgb(240, 240, 240)));
    const auto bar = screen.createFillRectSprite(1, Rect{0, 0, 20, 70}, 1, Color::rgb(200, 0, 0));
    testing::showSprite(*bar);
    // The frame thread's, read after stop.
    uint64_t plainCalls = 0;
    uint64_t timedCalls = 0;
    uint64_t onceCalls = 0;
    screen.addFrameCallback([&](Screen&) {
        ++plainCalls;
        // What the test's own callback allocates is not under test.
        const SparedAllocations spared;
        if (plainCalls <= kMovingPasses) testing::moveSprite(*bar, static_cast<int32_t>(plainCalls) * 37, 40);
        return false;
    });
    screen.addFrameCallback([&](Screen&, const FrameInfo&) {
        ++timedCalls;
        return FrameResult::Continue;
    });
    screen.addFrameCallback([&](Screen&) {
        ++onceCalls;
        return true;
    });

    if (failingAllocation != 0) testing::failAllocationOfOtherThreads(failingAllocation);
    bool started = true;
    try {
        screen.start();
    } catch (const std::bad_alloc&) {
        started = false;
    }
    EXPECT_EQ(started, screen.isRunning());
    if (!started) {
        testing::stopFailingAllocations();
        screen.start();
    }
    EXPECT_TRUE(waitUntil([&] { return screen.getPassCount() >= 2 * kMovingPasses; }));
    testing::stopFailingAllocations();
    outcome.allocationFailed = testing::hasAllocationFailed();
    // Enough passes for a frame that failed before to be drawn again.
    const uint64_t passes = screen.getPassCount();
    EXPECT_TRUE(waitUntil([&] { return screen.getPassCount() >= passes + 4; }));
    EXPECT_TRUE(screen.isRunning());
    screen.stop();

    EXPECT_EQ(screen.getPassCount(), plainCalls);
    EXPECT_EQ(screen.getPassCount(), timedCalls);
    EXPECT_EQ(1u, onceCalls);
    if (outcome.allocationFailed) {
        EXPECT_GE(screen.getFailureCount(), 1u);
    }
    outcome.picture = dc.getPicture();
    return outcome;
}

class FrameAllocationTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FrameAllocationTest, EveryAllocationOfTheFrameLoopMayFailWithoutLosingAnything) {
    const uint32_t workers = GetParam();
    const Outcome reference = runScene(workers, 0);
    // Far more than the frame loop makes; reaching it means the loop never ends.
    constexpr uint64_t kMostAllocations = 2000;
    uint64_t k = 1;
    for (; k <= kMostAllocations; ++k) {
        SCOPED_TRACE(k);
        const Outcome outcome = runScene(workers, k);
        EXPECT_TRUE(outcome.picture == reference.picture) << "allocation " << k << " left stale pixels";
        if (::testing::Test::HasFailure() || !outcome.allocationFailed) break;
    }
    EXPECT_LT(k, kMostAllocations);
    // The frame thread allocates at least its band image and its workers'.
    EXPECT_GT(k, 2u);
    RecordProperty("allocations", static_cast<int>(k - 1));
}

INSTANTIATE_TEST_SUITE_P(Workers, FrameAllocationTest, ::testing::Values(1u, 2u, 3u),
                         [](const ::testing::TestParamInfo<uint32_t>& workers) {
                             return "Workers" + std::to_string(workers.param);
                         });

}  // namespace
}  // namespace tessary
