// The Screen's background: pixels no sprite covers show it whatever the
// worker count, a new background redraws the whole area, and a scene whose
// lowest sprite is an opaque rectangle over everything needs no extra fill.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <tessary/screen/Screen.h>
#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/ImageSprite.h>
#include "platform/MemoryDeviceContext.h"
#include "tests/screen/ScreenTestSupport.h"

namespace tessary {
namespace {

using testing::PassCounter;
using testing::waitUntil;

// What the window held before: never a colour a frame may leave behind.
constexpr uint32_t kUntouched = 0x123456;
constexpr int32_t kWidth = 333;
constexpr int32_t kHeight = 217;
// The scene moves in passes 1 to 40, and runScene reads the picture two passes after the last
// move.
constexpr uint64_t kAnimatedPasses = 40;

// Sprites that cover part of the window, move across bands and off it, fade
// and change blend modes; with or without an opaque rectangle under all.
class SparseScene {
public:
    // With withBackgroundSprite, a fill over the whole window with id 0 and z-order 0 is shown
    // first; it stays out of sprites_, so step never moves it and coverage ignores it.
    SparseScene(Screen& screen, bool withBackgroundSprite) {
        if (withBackgroundSprite) {
            testing::showSprite(*screen.createFillRectSprite(0, Rect{0, 0, kWidth, kHeight}, 0, Color::gray(250)));
        }
        // Three fills whose id is also their z-order, sized 15 + 9 * id by 11 + 5 * id: 24x16,
        // 33x21 and 42x26.
        const Color colors[] = {Color::rgb(200, 30, 30), Color::rgba(20, 200, 40, 90), Color::grayAlpha(220, 40)};
        int32_t id = 1;
        for (const Color& color : colors) {
            sprites_.push_back(screen.createFillRectSprite(id, Rect{0, 0, 15 + 9 * id, 11 + 5 * id}, id, color));
            ++id;
        }
        const auto image = testing::makePatternImage(23, 19, 0x5EED);
        // Six image sprites with ids 4 to 9 share one 23x19 pattern, each with z-order equal to
        // its id.
        for (int32_t k = 0; k < 6; ++k, ++id) sprites_.push_back(screen.createImageSprite(id, 0, 0, id, image));
        // The pass-0 position, opacity and blend mode are set before show, so the first frame
        // already uses them.
        step(0);
        for (const auto& sprite : sprites_) testing::showSprite(*sprite);
    }

    void step(uint64_t pass) {
        const auto p = static_cast<int32_t>(pass);
        for (std::size_t i = 0; i < sprites_.size(); ++i) {
            ISprite& sprite = *sprites_[i];
            const auto n = static_cast<int32_t>(i);
            // The x value (n * 41 + p * (2 + n % 3)) % (kWidth + 40) - 30 runs from -30 to 342, so
            // sprites slide past both edges; for example, n = 1 at p = 10 gives (41 + 30) % 373 -
            // 30 = 41. Likewise, y runs from -20 to 226.
            testing::moveSprite(sprite, (n * 41 + p * (2 + n % 3)) % (kWidth + 40) - 30,
                                (n * 23 + p * (1 + n % 4)) % (kHeight + 30) - 20);
            // The remainder runs from 0 to 199, so opacity stays between 56 and 255; for example,
            // p = 0 and n = 1 give 224.
            testing::changeOpacity(sprite, static_cast<uint8_t>(255 - (p * 5 + n * 31) % 200));
            // The blend mode advances every ten passes and wraps over kBlendModeCount.
            testing::changeBlendMode(sprite, static_cast<BlendMode>((n + p / 10) % kBlendModeCount));
        }
    }

    // True where some visible sprite has a pixel.
    std::vector<bool> coverage() const {
        // The whole draw rectangle is marked, so translucent or image pixels count as covered and
        // are left out of the background check.
        std::vector<bool> covered(std::size_t(kWidth) * kHeight, false);
        for (const auto& sprite : sprites_) {
            const Rect r = sprite->getDrawCommand().rect;
            for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, kHeight); ++y) {
                for (int32_t x = std::max(r.left, 0); x < std::min(r.right, kWidth); ++x) {
                    covered[std::size_t(y) * kWidth + std::size_t(x)] = true;
                }
            }
        }
        return covered;
    }

private:
    std::vector<std::shared_ptr<ISprite>> sprites_;
};

struct SceneRun {
    std::vector<uint32_t> animated;  // after the last animated frame
    std::vector<uint32_t> redrawn;   // the same scene redrawn whole
    std::vector<bool> covered;
    uint64_t backgroundFills = 0;
};

SceneRun runScene(uint32_t workers, const std::optional<Color>& background, bool withBackgroundSprite) {
    SceneRun run;
    // The window starts at kUntouched, so any pixel no frame wrote stands out; CountOnly keeps no
    // records across the many passes.
    MemoryDeviceContext dc(kWidth, kHeight, kUntouched, MemoryDeviceContext::Recording::CountOnly);
    PassCounter passes;
    Screen screen(dc, kWidth, kHeight, fixedWorkers(workers));
    // Without setBackground, the Screen keeps its own background.
    if (background) screen.setBackground(*background);
    SparseScene scene(screen, withBackgroundSprite);
    // As the window's first paint request does.
    screen.invalidateAll();
    // Passes 1 to 40 move the scene; pass 42 reads the picture and coverage for the same final
    // positions, then asks for a full redraw, which pass 44 reads.
    passes.attach(screen, [&](Screen& calling, uint64_t pass) {
        if (pass <= kAnimatedPasses) {
            scene.step(pass);
        } else if (pass == kAnimatedPasses + 2) {
            run.animated = dc.getPicture();
            run.covered = scene.coverage();
            calling.invalidateAll();
        } else if (pass == kAnimatedPasses + 4) {
            run.redrawn = dc.getPicture();
        }
    });
    screen.start();
    EXPECT_TRUE(passes.waitForPass(kAnimatedPasses + 4));
    screen.stop();
    // Read after stop, so no later pass adds to the count.
    run.backgroundFills = screen.getBackgroundFillCount();
    return run;
}

struct BackgroundCase {
    const char* name;
    std::optional<Color> color;  // none: the Screen's own
    uint32_t shown;
};

// Lets gtest print a parameter by its name in failure messages.
void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }

// Uses each case's name as its test name suffix.
std::string backgroundName(const ::testing::TestParamInfo<BackgroundCase>& info) { return info.param.name; }

class ScreenBackgroundTest : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(ScreenBackgroundTest, UncoveredPixelsShowTheBackgroundWhateverTheWorkerCount) {
    const BackgroundCase& c = GetParam();
    const SceneRun single = runScene(1, c.color, false);
    ASSERT_EQ(single.animated.size(), std::size_t(kWidth) * kHeight);
    // A full redraw must equal the incrementally updated picture; a pixel that a moved sprite left
    // behind would make them differ.
    EXPECT_TRUE(single.animated == single.redrawn) << "incremental frames left stale pixels";
    std::size_t uncovered = 0;
    for (std::size_t i = 0; i < single.animated.size(); ++i) {
        if (single.covered[i]) continue;
        ++uncovered;
        // ASSERT stops at the first wrong pixel instead of reporting thousands.
        ASSERT_EQ(single.animated[i], c.shown) << "pixel (" << i % kWidth << ", " << i / kWidth << ")";
    }
    // More than half the window must be uncovered, so the background check tests many pixels.
    EXPECT_GT(uncovered, single.animated.size() / 2);
    // With no sprite under everything, the Screen filled the background at least once.
    EXPECT_GT(single.backgroundFills, 0u);

    for (const uint32_t workers : {2u, 3u, 8u}) {
        const SceneRun several = runScene(workers, c.color, false);
        // With 2, 3 and 8 workers, the pictures must match the single-worker ones pixel for pixel.
        EXPECT_TRUE(several.animated == single.animated) << workers << " workers";
        EXPECT_TRUE(several.redrawn == single.redrawn) << workers << " workers";
    }
}

// The alpha of a background is ignored: it is always opaque.
INSTANTIATE_TEST_SUITE_P(Backgrounds, ScreenBackgroundTest,
                         ::testing::Values(BackgroundCase{"OpaqueBlackUnlessSet", std::nullopt, 0x000000},
                                           BackgroundCase{"Rgb", Color::rgb(10, 20, 30), 0x0A141E},
                                           BackgroundCase{"TranslucentIsOpaque", Color::rgba(10, 20, 30, 7), 0x0A141E}),
                         backgroundName);

TEST(ScreenBackgroundFillTest, AnOpaqueSpriteUnderEverythingNeedsNoBackgroundFill) {
    // With the full-window opaque fill at the bottom, the redraw still matches and no background
    // fill is counted.
    const SceneRun run = runScene(2, std::nullopt, true);
    EXPECT_TRUE(run.animated == run.redrawn);
    EXPECT_EQ(run.backgroundFills, 0u);
}

TEST(ScreenBackgroundFillTest, ANewBackgroundRedrawsTheWholeArea) {
    MemoryDeviceContext dc(64, 48, kUntouched);
    Screen screen(dc, 64, 48, fixedWorkers(2));
    testing::showSprite(*screen.createFillRectSprite(1, Rect{10, 10, 20, 20}, 0, Color::rgb(255, 0, 0)));
    screen.invalidateAll();
    screen.start();
    // The default background shows as 0 at two corners far from the red square.
    ASSERT_TRUE(waitUntil([&] { return dc.getPixel(0, 0) == 0u && dc.getPixel(63, 47) == 0u; }));
    screen.setBackground(Color::gray(77));
    // gray(77) reads 0x4D4D4D at both corners, which no sprite touches, so the whole area was
    // redrawn.
    EXPECT_TRUE(waitUntil([&] { return dc.getPixel(0, 0) == 0x4D4D4Du && dc.getPixel(63, 47) == 0x4D4D4Du; }));
    // The red square is still drawn over the new background.
    EXPECT_EQ(dc.getPixel(15, 15), 0xFF0000u);
    // A Color whose kind is the value 4 is refused with invalid_argument.
    EXPECT_THROW(screen.setBackground(Color{static_cast<ColorKind>(4), {}}), std::invalid_argument);
    screen.stop();
}

}  // namespace
}  // namespace tessary
