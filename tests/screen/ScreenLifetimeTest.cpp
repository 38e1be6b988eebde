// A Screen whose last reference goes on its own frame thread: the pass ends,
// the frame thread ends its workers and itself, nothing of the Screen is
// touched afterwards (the sanitizer runs watch that) and no thread is left.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include <tessary/screen/Screen.h>
#include <tessary/sprite/FillRectSprite.h>
#include "platform/MemoryDeviceContext.h"
#include "tests/screen/ScreenTestSupport.h"

namespace tessary {
namespace {

using testing::countThreads;
using testing::waitForThreadCount;

// How a frame callback lets the last reference go. `holder` is the only
// other owner; the callback gets a reference of its own.
struct EndingCase {
    const char* name;
    std::function<FrameCallback(std::shared_ptr<Screen> own, std::shared_ptr<Screen>& holder)> makeCallback;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

const EndingCase kEndingCases[] = {
    {"ACallbackHoldingItAsksToGo",
     [](std::shared_ptr<Screen> own, std::shared_ptr<Screen>& holder) -> FrameCallback {
         holder.reset();
         return [own](Screen&) { return true; };
     }},
    {"ACallbackDropsTheLastHolder",
     [](std::shared_ptr<Screen>, std::shared_ptr<Screen>& holder) -> FrameCallback {
         return [&holder](Screen& screen) {
             // A few passes in, once the frame thread has composed.
             if (screen.getPassCount() >= 3 && screen.getComposedFrameCount() > 0) holder.reset();
             return false;
         };
     }},
    {"AnErrorObjectCarriesItOut",
     [](std::shared_ptr<Screen> own, std::shared_ptr<Screen>& holder) -> FrameCallback {
         holder.reset();
         auto carried = std::make_shared<std::shared_ptr<Screen>>(std::move(own));
         return [carried](Screen&) -> bool {
             // Not from the standard hierarchy, and the last reference with it.
             if (*carried) throw std::move(*carried);
             return false;
         };
     }},
};

// Fulfilled when the last copy of the callback that holds it is released:
// the frame thread releases its callbacks as its very last work, so
// everything it did before is seen by whoever waited for this. The promise's
// state is shared with the waiter, so the frame thread never touches
// anything the test thread frees.
class FulfilledOnRelease {
public:
    explicit FulfilledOnRelease(std::promise<void> released) : released_(std::move(released)) {}
    ~FulfilledOnRelease() { released_.set_value(); }
    FulfilledOnRelease(const FulfilledOnRelease&) = delete;
    FulfilledOnRelease& operator=(const FulfilledOnRelease&) = delete;

private:
    std::promise<void> released_;
};

class ScreenEndingTest : public ::testing::TestWithParam<EndingCase> {
protected:
    void SetUp() override {
        // Sanitizer runtimes start helper threads with the first thread a
        // process creates; let that happen before counting.
        std::thread([] {}).join();
        baseline_ = countThreads();
    }
    std::size_t baseline_ = 0;
};

TEST_P(ScreenEndingTest, TheFrameThreadEndsItsWorkersAndItself) {
    MemoryDeviceContext dc(200, 90, 0, MemoryDeviceContext::Recording::CountOnly);
    auto holder = std::make_shared<Screen>(dc, 200, 90, fixedWorkers(3));
    Screen& screen = *holder;
    const std::weak_ptr<Screen> watcher = holder;
    testing::showSprite(*screen.createFillRectSprite(0, Rect{0, 0, 200, 90}, 0, Color::rgb(9, 9, 9)));
    // Keeps the workers busy, and the callbacks after the ending one waiting.
    screen.addFrameCallback([](Screen& calling) {
        calling.invalidateAll();
        return false;
    });
    int callsAfterwards = 0;
    std::promise<void> release;
    const std::future<void> released = release.get_future();
    screen.addFrameCallback(GetParam().makeCallback(holder, holder));
    screen.addFrameCallback(
        [&callsAfterwards, watcher, fulfils = std::make_shared<FulfilledOnRelease>(std::move(release))](Screen&) {
            if (watcher.expired()) ++callsAfterwards;
            return false;
        });
    // Started through a reference of its own, held only while start() runs.
    std::shared_ptr<Screen>(watcher)->start();

    ASSERT_EQ(std::future_status::ready, released.wait_for(testing::kPatience));
    EXPECT_TRUE(watcher.expired());
    if (baseline_ != 0) {
        EXPECT_TRUE(waitForThreadCount(baseline_));
    }
    EXPECT_EQ(0, callsAfterwards);
    EXPECT_GT(dc.getPresentationCount(), 0u);
}

// The callbacks run while the workers draw the frame of their pass; the
// device context may go as soon as the Screen's destructor has returned, and
// the sanitizer runs see any band presented after that.
TEST_F(ScreenEndingTest, GoingWhileWorkersDrawLeavesNoBandToPresentAfterTheDestructor) {
    auto dc = std::make_unique<MemoryDeviceContext>(800, 600, 0, MemoryDeviceContext::Recording::CountOnly);
    auto holder = std::make_shared<Screen>(*dc, 800, 600, fixedWorkers(3));
    Screen& screen = *holder;
    testing::showSprite(*screen.createFillRectSprite(0, Rect{0, 0, 800, 600}, 0, Color::rgb(9, 9, 9)));
    std::promise<void> release;
    const std::future<void> released = release.get_future();
    screen.addFrameCallback(
        [&holder, &dc, fulfils = std::make_shared<FulfilledOnRelease>(std::move(release))](Screen& calling) {
            calling.invalidateAll();
            if (calling.getPassCount() < 3) return false;
            // Ends once some band of the open frame has reached the window,
            // or whatever the workers managed meanwhile.
            const std::size_t before = dc->getPresentationCount();
            testing::waitUntil([&] { return dc->getPresentationCount() > before; }, std::chrono::milliseconds(200));
            holder.reset();
            dc.reset();
            return true;
        });
    std::shared_ptr<Screen>(holder)->start();

    ASSERT_EQ(std::future_status::ready, released.wait_for(testing::kPatience));
    EXPECT_FALSE(dc);
    if (baseline_ != 0) {
        EXPECT_TRUE(waitForThreadCount(baseline_));
    }
}

std::string endingCaseName(const ::testing::TestParamInfo<EndingCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Ways, ScreenEndingTest, ::testing::ValuesIn(kEndingCases), endingCaseName);

}  // namespace
}  // namespace tessary
