// Failures of the frame loop leave a trace and lose nothing: a frame whose
// presentation fails is drawn again in the next pass, so the window ends up
// right without invalidateAll; a callback that keeps throwing holds up no
// other callback; every failure is counted, kept and handed to the handler.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <tessary/platform/IDeviceContext.h>
#include <tessary/screen/Screen.h>
#include <tessary/sprite/FillRectSprite.h>
#include "platform/MemoryDeviceContext.h"
#include "tests/screen/ScreenTestSupport.h"

namespace tessary {
namespace {

using testing::PassCounter;

constexpr int32_t kWidth = 200;
constexpr int32_t kHeight = 150;  // 40-row bands: 4 of them

// A window whose next presentations throw, as many as it is told.
class FailingContext : public IDeviceContext {
public:
    FailingContext() : picture_(kWidth, kHeight) {}

    void present(const uint8_t* bandRows, int32_t bandPitch, const Rect& dirty, int32_t bandTop) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (failuresLeft_ > 0) {
                --failuresLeft_;
                throw std::runtime_error("the window is gone for a moment");
            }
        }
        picture_.present(bandRows, bandPitch, dirty, bandTop);
    }
    bool allowsConcurrentPresentation() const override { return true; }

    void failNext(int count) {
        std::lock_guard<std::mutex> lock(mutex_);
        failuresLeft_ = count;
    }
    int getFailuresLeft() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return failuresLeft_;
    }
    std::vector<uint32_t> getPicture() const { return picture_.getPicture(); }

private:
    MemoryDeviceContext picture_;
    mutable std::mutex mutex_;
    int failuresLeft_ = 0;
};

// Opaque rectangles only: a redraw of any dirty rectangle gives the same
// bytes as a full redraw, however the rectangles were cut.
class MovingBars {
public:
    explicit MovingBars(Screen& screen) {
        testing::showSprite(*screen.createFillRectSprite(0, Rect{0, 0, kWidth, kHeight}, 0, Color::rgb(250, 250, 250)));
        const Color colors[] = {Color::rgb(200, 20, 20), Color::rgb(20, 160, 40), Color::rgb(30, 30, 220)};
        int32_t id = 1;
        for (const Color& color : colors) {
            bars_.push_back(screen.createFillRectSprite(id, Rect{0, 0, 30, 50}, id, color));
            testing::showSprite(*bars_.back());
            ++id;
        }
    }

    // Moves every bar across band edges as a function of the pass.
    void step(uint64_t pass) {
        for (std::size_t i = 0; i < bars_.size(); ++i) {
            const auto p = static_cast<int32_t>(pass);
            const auto n = static_cast<int32_t>(i);
            testing::moveSprite(*bars_[i], (p * (7 + 3 * n)) % (kWidth - 30),
                                (p * (5 + 4 * n) + 13 * n) % kHeight - 20);
        }
    }

private:
    std::vector<std::shared_ptr<FillRectSprite>> bars_;
};

struct PresentFailureCase {
    const char* name;
    uint32_t workers;
    int failures;
    bool inFirstFrame;  // else while the bars move
};

void PrintTo(const PresentFailureCase& c, std::ostream* os) { *os << c.name << "With" << c.workers << "Workers"; }

class PresentFailureTest : public ::testing::TestWithParam<PresentFailureCase> {};

TEST_P(PresentFailureTest, FramesThatFailedAreDrawnAgainUntilTheWindowIsRight) {
    const PresentFailureCase& c = GetParam();
    constexpr uint64_t kMoves = 30;
    FailingContext dc;
    Screen screen(dc, kWidth, kHeight, fixedWorkers(c.workers));
    MovingBars bars(screen);
    std::atomic<uint64_t> handled{0};
    screen.setFailureHandler([&handled](std::exception_ptr) { ++handled; });
    if (c.inFirstFrame) dc.failNext(c.failures);
    // Once the bars stand still and nothing fails any more: the window after
    // the frames that followed, and the same state redrawn whole.
    std::vector<uint32_t> incremental;
    std::vector<uint32_t> redrawn;
    uint64_t settledAt = 0;  // the frame thread's
    PassCounter passes;
    passes.attach(screen, [&](Screen& calling, uint64_t pass) {
        if (pass <= kMoves) bars.step(pass);
        if (!c.inFirstFrame && pass == 5) dc.failNext(c.failures);
        if (settledAt == 0 && pass > kMoves && dc.getFailuresLeft() == 0) settledAt = pass;
        if (settledAt == 0) return;
        // The frame of pass settledAt + 1 draws what failed before; this
        // pass's frame is complete once finishFrame returns.
        if (pass == settledAt + 3) {
            calling.finishFrame();
            incremental = dc.getPicture();
            calling.invalidateAll();
        } else if (pass == settledAt + 5) {
            calling.finishFrame();
            redrawn = dc.getPicture();
        }
    });
    screen.start();
    ASSERT_TRUE(testing::waitUntil([&] { return passes.getPasses() > kMoves && dc.getFailuresLeft() == 0; }));
    ASSERT_TRUE(passes.waitForPass(passes.getPasses() + 8));
    screen.stop();

    ASSERT_FALSE(incremental.empty());
    EXPECT_TRUE(incremental == redrawn) << "a failed frame left stale pixels";
    EXPECT_GE(screen.getFailureCount(), 1u);
    EXPECT_LE(screen.getFailureCount(), static_cast<uint64_t>(c.failures));
    EXPECT_EQ(screen.getFailureCount(), handled.load());
    EXPECT_EQ(screen.getComposedFrameCount(), screen.getShownFrameCount() + screen.getFailureCount());
    EXPECT_THROW(std::rethrow_exception(screen.getLastFailure()), std::runtime_error);
}

std::string presentFailureName(const ::testing::TestParamInfo<PresentFailureCase>& info) {
    return ::testing::PrintToString(info.param);
}

INSTANTIATE_TEST_SUITE_P(Presentations, PresentFailureTest,
                         ::testing::Values(PresentFailureCase{"OnceInTheFirstFrame", 1, 1, true},
                                           PresentFailureCase{"OnceInTheFirstFrame", 2, 1, true},
                                           PresentFailureCase{"OnceInTheFirstFrame", 3, 1, true},
                                           PresentFailureCase{"OnceWhileMoving", 1, 1, false},
                                           PresentFailureCase{"OnceWhileMoving", 2, 1, false},
                                           PresentFailureCase{"OnceWhileMoving", 3, 1, false},
                                           PresentFailureCase{"ForAWhileWhileMoving", 1, 40, false},
                                           PresentFailureCase{"ForAWhileWhileMoving", 2, 40, false},
                                           PresentFailureCase{"ForAWhileWhileMoving", 3, 40, false}),
                         presentFailureName);

struct ThrowingCallbackCase {
    const char* name;
    uint32_t workers;
    bool standard;  // throws a std::exception, else an int
};

void PrintTo(const ThrowingCallbackCase& c, std::ostream* os) { *os << c.name << "With" << c.workers << "Workers"; }

class ThrowingCallbackTest : public ::testing::TestWithParam<ThrowingCallbackCase> {};

TEST_P(ThrowingCallbackTest, TheCallbacksAfterItRunEveryPassAndEachFailureCounts) {
    const ThrowingCallbackCase& c = GetParam();
    FailingContext dc;
    Screen screen(dc, kWidth, kHeight, fixedWorkers(c.workers));
    MovingBars bars(screen);
    uint64_t throws = 0;  // the frame thread's
    uint64_t handled = 0;
    screen.setFailureHandler([&handled](std::exception_ptr failure) {
        ++handled;
        EXPECT_TRUE(failure);
    });
    const bool standard = c.standard;
    screen.addFrameCallback([&throws, standard](Screen&) -> bool {
        ++throws;
        if (standard) throw std::logic_error("a callback with a bug");
        throw 7;
    });
    PassCounter passes;
    passes.attach(screen, [&bars](Screen&, uint64_t pass) { bars.step(pass); });
    screen.start();
    ASSERT_TRUE(passes.waitForPass(40));
    screen.stop();

    EXPECT_EQ(screen.getPassCount(), passes.getPasses());
    EXPECT_EQ(throws, passes.getPasses());
    EXPECT_EQ(throws, screen.getFailureCount());
    EXPECT_EQ(throws, handled);
    if (standard) {
        EXPECT_THROW(std::rethrow_exception(screen.getLastFailure()), std::logic_error);
    } else {
        EXPECT_THROW(std::rethrow_exception(screen.getLastFailure()), std::runtime_error);
    }
    // The frames were not touched by the callback's failures.
    EXPECT_EQ(screen.getComposedFrameCount(), screen.getShownFrameCount());
}

std::string throwingCallbackName(const ::testing::TestParamInfo<ThrowingCallbackCase>& info) {
    return ::testing::PrintToString(info.param);
}

INSTANTIATE_TEST_SUITE_P(Callbacks, ThrowingCallbackTest,
                         ::testing::Values(ThrowingCallbackCase{"StandardError", 1, true},
                                           ThrowingCallbackCase{"StandardError", 2, true},
                                           ThrowingCallbackCase{"SomethingElse", 1, false},
                                           ThrowingCallbackCase{"SomethingElse", 2, false}),
                         throwingCallbackName);

TEST(FailureHandlerTest, AHandlerThatThrowsIsIgnoredAndAnEmptyOneRemovesIt) {
    FailingContext dc;
    Screen screen(dc, kWidth, kHeight, fixedWorkers(2));
    int handled = 0;  // the frame thread's
    screen.setFailureHandler([&handled](std::exception_ptr) {
        ++handled;
        throw std::runtime_error("a handler with a bug");
    });
    int calls = 0;
    screen.addFrameCallback([&calls](Screen& calling) -> bool {
        if (++calls == 3) calling.setFailureHandler(nullptr);
        throw std::runtime_error("a callback with a bug");
    });
    PassCounter passes;
    passes.attach(screen);
    screen.start();
    ASSERT_TRUE(passes.waitForPass(6));
    screen.stop();
    // The third failure comes after the handler was removed.
    EXPECT_EQ(2, handled);
    EXPECT_EQ(static_cast<uint64_t>(calls), screen.getFailureCount());
}

}  // namespace
}  // namespace tessary
