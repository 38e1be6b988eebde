// The Rectangles damage mode through the Screen: a random animation gives
// the same pictures whatever the number of render workers, a whole redraw
// gives the Band mode's picture, and every rectangle presented lies inside
// the picture and inside its band.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <tessary/pixel/Image.h>
#include <tessary/screen/Screen.h>
#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/ImageSprite.h>
#include "platform/MemoryDeviceContext.h"
#include "tests/screen/ScreenTestSupport.h"

namespace tessary {
namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 120;
// The sprites are changed in passes 1 to 60 before the pictures are read.
constexpr uint64_t kAnimatedFrames = 60;

// An opaque picture at the bottom, then translucent fills and images, small
// enough that several lie apart in one band.
class RandomScene {
public:
    explicit RandomScene(Screen& screen) {
        auto picture = testing::makePatternImage(kWidth, kHeight, 0x51);
        {
            ImageWriteLock pixels(*picture);
            // Setting every alpha byte to 255 makes the bottom picture hide the context's zero
            // background.
            for (int32_t i = 0; i < kWidth * kHeight; ++i) pixels.pixels()[i * 4 + 3] = 255;
        }
        testing::showSprite(*screen.createImageSprite(0, 0, 0, 0, picture));
        // The fixed seed builds the same scene on every run, which is what lets the runs be
        // compared.
        std::mt19937 random(99);
        const auto small = testing::makePatternImage(9, 7, 0x1234);
        const auto large = testing::makePatternImage(23, 17, 0xBEEF);
        // Every third id is a fill; the others alternate between the 9 x 7 and the 23 x 17 image.
        for (int32_t id = 1; id <= 30; ++id) {
            std::shared_ptr<ISprite> sprite;
            if (id % 3 == 0) {
                const int32_t size = 4 + static_cast<int32_t>(random() % 16);
                // A fill is 4 to 19 pixels wide and about half as tall; for example, size 9 gives
                // 9 x 5.
                sprite = screen.createFillRectSprite(
                    id, Rect{0, 0, size, size / 2 + 1}, id,
                    Color::rgba(uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())));
            } else {
                sprite = screen.createImageSprite(id, 0, 0, id, id % 3 == 1 ? small : large);
            }
            sprites_.push_back(sprite);
            testing::moveSprite(*sprite, place(random, kWidth), place(random, kHeight));
            testing::showSprite(*sprite);
        }
    }

    // What pass `pass` changes: a few sprites move, fade or change their mode.
    void step(uint64_t pass) {
        // Seeding with the pass number makes pass p apply the same changes whatever the mode or
        // the worker count.
        std::mt19937 random(static_cast<uint32_t>(pass));
        for (int k = 0; k < 6; ++k) {
            ISprite& sprite = *sprites_[random() % sprites_.size()];
            switch (random() % 4) {
                case 0: testing::moveSprite(sprite, place(random, kWidth), place(random, kHeight)); break;
                case 1:
                    // Nudges the sprite by -3 to 3 pixels on each axis.
                    testing::moveSprite(sprite, sprite.getX() + static_cast<int32_t>(random() % 7) - 3,
                                        sprite.getY() + static_cast<int32_t>(random() % 7) - 3);
                    break;
                case 2: testing::changeOpacity(sprite, static_cast<uint8_t>(random())); break;
                default: testing::changeBlendMode(sprite, static_cast<BlendMode>(random() % kBlendModeCount)); break;
            }
        }
    }

private:
    static int32_t place(std::mt19937& random, int32_t extent) {
        // Returns a position from -10 to extent + 9, so a sprite may hang over any edge; for a
        // width of 320, random() % 340 - 10 gives -10 to 329.
        return static_cast<int32_t>(random() % uint32_t(extent + 20)) - 10;
    }

    std::vector<std::shared_ptr<ISprite>> sprites_;
};

struct AnimationResult : testing::AnimatedPictures {
    std::vector<MemoryDeviceContext::Presentation> presentations;
    uint32_t bandHeight = 0;
};

// Only the mode and the worker count differ between runs; the scene, the seeds and the frame count
// stay the same.
AnimationResult runAnimation(DamageMode mode, uint32_t workers) {
    AnimationResult result;
    MemoryDeviceContext dc(kWidth, kHeight, 0);
    Screen screen(dc, kWidth, kHeight, fixedWorkers(workers));
    screen.setDamageMode(mode);
    RandomScene scene(screen);
    EXPECT_TRUE(testing::animateThenRedraw(
        screen, dc, kAnimatedFrames, [&](uint64_t pass) { scene.step(pass); }, result));
    result.presentations = dc.getPresentations();
    // The band height is kBandBytes divided by the 1280 bytes of one 4-byte row of 320 pixels.
    result.bandHeight = Screen::kBandBytes / (4 * kWidth);
    return result;
}

TEST(DamageModeScreenTest, RectanglesGiveTheSamePicturesWhateverTheWorkerCountAndTheBandPictureWhenRedrawnWhole) {
    const AnimationResult band = runAnimation(DamageMode::Band, 1);
    const AnimationResult single = runAnimation(DamageMode::Rectangles, 1);
    ASSERT_FALSE(single.redrawn.empty());
    // Only the whole redraw is compared with the Band mode; the incremental picture is compared
    // only between worker counts.
    EXPECT_TRUE(single.redrawn == band.redrawn) << "a whole redraw is one rectangle per band in both modes";
    // Rectangles mode is expected to present more, smaller pieces than one presentation per band.
    EXPECT_GT(single.presentations.size(), band.presentations.size()) << "bands were redrawn in several pieces";
    for (const uint32_t workers : {2u, 3u, 8u}) {
        const AnimationResult several = runAnimation(DamageMode::Rectangles, workers);
        EXPECT_TRUE(several.incremental == single.incremental) << workers << " workers";
        EXPECT_TRUE(several.redrawn == single.redrawn) << workers << " workers";
    }
}

TEST(DamageModeScreenTest, EveryPresentedRectangleLiesInsideThePictureAndItsBand) {
    const AnimationResult result = runAnimation(DamageMode::Rectangles, 2);
    ASSERT_FALSE(result.presentations.empty());
    for (const MemoryDeviceContext::Presentation& p : result.presentations) {
        // The last band is cut off at the bottom of the picture.
        const Rect band{0, p.bandTop, kWidth, std::min<int32_t>(kHeight, p.bandTop + int32_t(result.bandHeight))};
        ASSERT_TRUE(coversPixels(p.dirty));
        // Each presentation is expected to start at a band boundary, so its bandTop is a multiple
        // of the band height.
        EXPECT_EQ(0, p.bandTop % int32_t(result.bandHeight));
        EXPECT_TRUE(p.dirty.left >= band.left && p.dirty.right <= band.right && p.dirty.top >= band.top &&
                    p.dirty.bottom <= band.bottom)
            << "{" << p.dirty.left << ", " << p.dirty.top << ", " << p.dirty.right << ", " << p.dirty.bottom
            << "} in the band from row " << p.bandTop;
    }
}

}  // namespace
}  // namespace tessary
