// Frame ends as the device context hears them: a device context that shows
// only what it holds at a frame end must always show one whole frame, with
// any number of render workers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <tessary/screen/Screen.h>
#include <tessary/sprite/FillRectSprite.h>
#include "platform/MemoryDeviceContext.h"
#include "tests/screen/ScreenTestSupport.h"

namespace tessary {
namespace {

using testing::PassCounter;

// Wide enough for bands of 4 rows: a frame of the scene below is 10 bands.
constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 40;
constexpr int32_t kBandHeight = 4;
constexpr int32_t kBarWidth = 16;
constexpr uint32_t kBlack = 0x000000;

// Each pass moves a full-height bar one column to the right and gives it a
// colour of its own, so every band of every frame is dirty and each frame's
// bar tells which frame it is.
uint32_t barColor(uint64_t pass) { return 0x400000u | static_cast<uint32_t>(pass & 0xFFFF); }

// What a flush at each frame end would show, and which bands reached the
// window since the previous one.
class FrameRecordingDeviceContext : public MemoryDeviceContext {
public:
    struct Frame {
        std::multiset<int32_t> bandTops;  // presented since the previous frame end
        std::vector<uint32_t> picture;
    };

    FrameRecordingDeviceContext() : MemoryDeviceContext(kWidth, kHeight, kBlack) {}

    void present(const uint8_t* bandRows, int32_t bandPitch, const Rect& dirty, int32_t bandTop) override {
        MemoryDeviceContext::present(bandRows, bandPitch, dirty, bandTop);
        std::lock_guard<std::mutex> guard(mutex_);
        open_.insert(bandTop);
    }

    void frameCompleted() override {
        std::lock_guard<std::mutex> guard(mutex_);
        frames_.push_back(Frame{std::move(open_), getPicture()});
        open_.clear();
    }

    std::vector<Frame> takeFrames() {
        std::lock_guard<std::mutex> guard(mutex_);
        return std::move(frames_);
    }

private:
    std::mutex mutex_;
    std::multiset<int32_t> open_;
    std::vector<Frame> frames_;
};

// The bar's left column and colour when `picture` is one frame of the scene:
// every row the same, black but for one bar of kBarWidth columns in one
// colour. Otherwise a failure naming what is wrong.
::testing::AssertionResult readBar(const std::vector<uint32_t>& picture, int32_t& left, uint32_t& color) {
    const auto row = [&](int32_t y) { return picture.begin() + static_cast<std::ptrdiff_t>(y) * kWidth; };
    for (int32_t y = 1; y < kHeight; ++y) {
        if (!std::equal(row(0), row(0) + kWidth, row(y))) {
            return ::testing::AssertionFailure() << "row " << y << " differs from row 0: parts of two frames";
        }
    }
    left = -1;
    for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t pixel = row(0)[x];
        if (pixel == kBlack) continue;
        if (left < 0) {
            left = x;
            color = pixel;
        }
        if (pixel != color || x >= left + kBarWidth) {
            return ::testing::AssertionFailure() << "column " << x << " is not the bar's";
        }
    }
    if (left < 0) return ::testing::AssertionFailure() << "no bar";
    return ::testing::AssertionSuccess();
}

class FrameEnd : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FrameEnd, EachFrameEndFollowsEveryBandOfOneWholeFrame) {
    constexpr uint64_t kFrames = 60;
    FrameRecordingDeviceContext dc;
    PassCounter passes;
    {
        Screen screen(dc, kWidth, kHeight, fixedWorkers(GetParam()));
        auto bar = screen.createFillRectSprite(1, Rect{0, 0, kBarWidth, kHeight}, 1, Color::rgb(0x40, 0, 0));
        testing::showSprite(*bar);
        passes.attach(screen, [bar](Screen&, uint64_t pass) {
            bar->invalidate();
            bar->setPosition(static_cast<int32_t>(pass), 0);
            const uint32_t rgb = barColor(pass);
            bar->setColor(
                Color::rgb(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)));
            bar->invalidate();
        });
        screen.start();
        ASSERT_TRUE(passes.waitForPass(kFrames));
        screen.stop();
        const std::vector<FrameRecordingDeviceContext::Frame> frames = dc.takeFrames();
        EXPECT_EQ(frames.size(), screen.getComposedFrameCount());
        ASSERT_GE(frames.size(), kFrames - 1);

        std::multiset<int32_t> everyBand;
        for (int32_t top = 0; top < kHeight; top += kBandHeight) everyBand.insert(top);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            EXPECT_EQ(frames[i].bandTops, everyBand);
            int32_t left = 0;
            uint32_t color = 0;
            ASSERT_TRUE(readBar(frames[i].picture, left, color));
            // Frame i shows what the callback of pass i made: the bar at
            // column i in barColor(i), all of it and nothing of pass i + 1.
            EXPECT_EQ(left, static_cast<int32_t>(i));
            EXPECT_EQ(color, barColor(i));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, FrameEnd, ::testing::Values(1u, 2u, 3u),
                         [](const ::testing::TestParamInfo<uint32_t>& param) {
                             return std::to_string(param.param) + "Workers";
                         });

}  // namespace
}  // namespace tessary
