// A sprite sheet animated by one sprite through its source rectangle draws
// what separate images of the frames draw.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <tessary/pixel/Blit.h>
#include <tessary/pixel/Image.h>
#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/ImageSprite.h>
#include <tessary/sprite/SpriteDrawer.h>
#include <tessary/sprite/SpriteManager.h>
#include "tests/sprite/FrameCanvas.h"
#include "tests/sprite/SpriteTestSupport.h"

namespace tessary {
namespace {

using testing::FrameCanvas;
using testing::samePictures;

// Tests that an ImageSprite showing one cell of a sprite sheet through setSourceRect draws exactly
// what a sprite holding a separate copy of that cell draws. They also test how setSourceRect clips
// a rectangle to the image. The sheet is a grid of kColumns by kRows frames, each kFrameWidth by
// kFrameHeight pixels, numbered row by row. cutFrame copies a frame out byte by byte, and sourceOf
// names the same cell as a rectangle. Two Scenes are stepped together and their canvases compared
// after every frame.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 40;
constexpr int32_t kFrameWidth = 12;
// Nine rows is not a multiple of the 4-row bands Scene uses, so a frame always spans several bands
// wherever it is drawn.
constexpr int32_t kFrameHeight = 9;
constexpr int32_t kColumns = 4;
constexpr int32_t kRows = 2;

// One frame of the sheet copied into an image of its own.
std::shared_ptr<Image> cutFrame(const Image& sheet, int32_t frame) {
    auto image = std::make_shared<Image>(kFrameWidth, kFrameHeight, PixelFormat::Bgra32);
    const ImageReadLock from(sheet);
    ImageWriteLock to(*image);
    // The frame number runs along rows. Frame 5 of 4 columns lies in column 1 and row 1, so its
    // left edge is 12 and its top edge is 9.
    const int32_t left = frame % kColumns * kFrameWidth;
    const int32_t top = frame / kColumns * kFrameHeight;
    for (int32_t y = 0; y < kFrameHeight; ++y) {
        // x counts bytes, 4 per Bgra32 pixel, so each row copies 48 bytes starting at byte left *
        // 4 of the sheet's row top + y.
        for (int32_t x = 0; x < kFrameWidth * 4; ++x) {
            to.pixels()[y * image->getPitch() + x] = from.pixels()[(top + y) * sheet.getPitch() + left * 4 + x];
        }
    }
    return image;
}

// A scene with one animated sprite over a striped background; each step
// shows the next frame at the next place.
struct Scene {
    explicit Scene(std::shared_ptr<Image> first, const Rect& sourceRect) {
        auto back = std::make_shared<FillRectSprite>(manager, drawer, 0, Rect{0, 0, kWidth, kHeight}, 0,
                                                     Color::rgb(40, 90, 160));
        manager->add(back);
        back->show();
        // The sprite is id 1 at (3, 4), z-order 1, above the background at z 0. It draws only
        // sourceRect of the image it is given.
        sprite = std::make_shared<ImageSprite>(manager, drawer, 1, 3, 4, 1, std::move(first), sourceRect);
        manager->add(sprite);
        // Opacity 210 makes the sprite blend with the background, so both scenes must agree on the
        // blending as well as on which pixels are copied.
        sprite->setOpacity(210);
        sprite->show();
        // Each scene composes its first frame here, so the comparisons start from two whole
        // pictures.
        canvas.composeFrame(*drawer);
    }

    std::shared_ptr<SpriteManager> manager = std::make_shared<SpriteManager>();
    std::shared_ptr<SpriteDrawer> drawer = std::make_shared<SpriteDrawer>(kWidth, kHeight, 4, manager);
    FrameCanvas canvas{*drawer, 0x123456};
    std::shared_ptr<ImageSprite> sprite;
};

TEST(SpriteSheet, StepsThroughItsFramesAsSeparateImagesWould) {
    // The sheet is 48 x 18 bytes of random pixels from seed 5, so a wrong frame or a wrong offset
    // shows up as different pixels.
    const std::shared_ptr<Image> sheet = testing::makeRandomImage(kColumns * kFrameWidth, kRows * kFrameHeight, 5);
    std::vector<std::shared_ptr<Image>> frames;
    for (int32_t frame = 0; frame < kColumns * kRows; ++frame) frames.push_back(cutFrame(*sheet, frame));

    const auto sourceOf = [](int32_t frame) {
        const int32_t left = frame % kColumns * kFrameWidth;
        const int32_t top = frame / kColumns * kFrameHeight;
        return Rect{left, top, left + kFrameWidth, top + kFrameHeight};
    };
    Scene fromSheet(sheet, sourceOf(0));
    Scene fromImages(frames[0], Rect{0, 0, kFrameWidth, kFrameHeight});
    // The rectangle takes its size from the source rectangle, 12 x 9, not from the 48 x 18 sheet:
    // {3, 4, 15, 13}.
    EXPECT_EQ(fromSheet.sprite->getRect(), (Rect{3, 4, 3 + kFrameWidth, 4 + kFrameHeight}));
    ASSERT_TRUE(samePictures(fromSheet.canvas.getPixels(), fromImages.canvas.getPixels(), kWidth));
    // Steps 1 to 15 pass through the 8 frames twice, because frame is step % 8. The sprite moves 5
    // right and 1 down each step, so from step 13 (x = 68) it lies wholly beyond the 64-pixel
    // width, and clipping is compared too.
    for (int32_t step = 1; step < 2 * kColumns * kRows; ++step) {
        SCOPED_TRACE(step);
        const int32_t frame = step % (kColumns * kRows);
        fromSheet.sprite->setSourceRect(sourceOf(frame));
        fromSheet.sprite->setPosition(3 + 5 * step, 4 + step);
        // The other scene swaps the whole image instead, and moves to the same place.
        fromImages.sprite->setImage(frames[frame]);
        fromImages.sprite->setPosition(3 + 5 * step, 4 + step);
        fromSheet.canvas.composeFrame(*fromSheet.drawer);
        fromImages.canvas.composeFrame(*fromImages.drawer);
        ASSERT_TRUE(samePictures(fromSheet.canvas.getPixels(), fromImages.canvas.getPixels(), kWidth));
    }
}

TEST(SpriteSheet, TheSourceRectangleIsClippedToTheImage) {
    const auto image = std::make_shared<Image>(16, 8, PixelFormat::Bgra32);
    ImageSprite sprite({}, {}, 1, 5, 7, 0, image);
    EXPECT_EQ(sprite.getSourceRect(), (Rect{0, 0, 16, 8})) << "the whole image by default";
    struct Case {
        Rect set;
        Rect source;
        Rect rect;
    };
    // For the 16 x 8 image, {-3, -2, 5, 4} clips to {0, 0, 5, 4}, so the sprite at (5, 7) becomes
    // {5, 7, 10, 11}. {12, 5, 30, 20} clips to {12, 5, 16, 8}, which is 4 x 3. A source wholly
    // outside, of zero width, or with right < left leaves an empty source and an empty rectangle
    // at the position.
    const Case cases[] = {
        {{4, 2, 10, 6}, {4, 2, 10, 6}, {5, 7, 11, 11}},
        {{-3, -2, 5, 4}, {0, 0, 5, 4}, {5, 7, 10, 11}},
        {{12, 5, 30, 20}, {12, 5, 16, 8}, {5, 7, 9, 10}},
        {{20, 0, 30, 8}, {}, {5, 7, 5, 7}},
        {{3, 3, 3, 6}, {}, {5, 7, 5, 7}},
        {{6, 5, 2, 1}, {}, {5, 7, 5, 7}},
    };
    for (const Case& c : cases) {
        sprite.setSourceRect(c.set);
        EXPECT_EQ(sprite.getSourceRect(), c.source);
        EXPECT_EQ(sprite.getRect(), c.rect);
        const DrawCommand command = sprite.getDrawCommand();
        EXPECT_EQ(command.rect, c.rect);
        // The command's sourceOrigin is the clipped source's top-left corner, which tells the
        // plain blit where to read.
        EXPECT_EQ(command.sourceOrigin, (Point{c.source.left, c.source.top}));
    }
    // A null image is refused, and the sprite keeps the image it had.
    EXPECT_THROW(sprite.setImage(nullptr), std::invalid_argument);
    EXPECT_EQ(sprite.getImage(), image);
}

}  // namespace
}  // namespace tessary
