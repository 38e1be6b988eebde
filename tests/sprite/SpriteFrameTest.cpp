// A frame's own state and the background: what changes while a frame is open
// waits for the next one, and the pixels no command covers show the
// background, painted only where the lowest command does not already cover
// the dirty rectangle.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include <tessary/pixel/Image.h>
#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/ImageSprite.h>
#include <tessary/sprite/SpriteDrawer.h>
#include <tessary/sprite/SpriteManager.h>
#include "tests/sprite/FrameCanvas.h"

namespace tessary {
namespace {

using testing::FrameCanvas;

// Canvas pixels read back as 0xRRGGBB. kUntouched is what the canvas holds wherever the drawer
// never writes.
constexpr uint32_t kUntouched = 0x123456;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;

// 40 x 20 pixels in bands of 4 rows.
class SpriteFrame : public ::testing::Test {
protected:
    // Unlike the other fixture, each fill has its own rectangle and colour and is always shown.
    std::shared_ptr<FillRectSprite> addFill(int32_t id, const Rect& rect, int32_t zOrder, const Color& color) {
        auto sprite = std::make_shared<FillRectSprite>(manager, drawer, id, rect, zOrder, color);
        manager->add(sprite);
        sprite->show();
        return sprite;
    }

    std::shared_ptr<SpriteManager> manager = std::make_shared<SpriteManager>();
    // 40 x 20 in bands of 4 rows gives five bands. manager must precede drawer, and canvas must
    // follow it, because members are initialised in declaration order.
    std::shared_ptr<SpriteDrawer> drawer = std::make_shared<SpriteDrawer>(40, 20, 4, manager);
    FrameCanvas canvas{*drawer, kUntouched};
};

// The open frame holds blue background, red at 0..10 x 0..10 and green over the right strip. Every
// change made after beginFrame targets the next frame.
TEST_F(SpriteFrame, WhatChangesWhileAFrameIsOpenWaitsForTheNextFrame) {
    drawer->setBackground(Color::rgb(0, 0, 255));
    const auto mover = addFill(1, Rect{0, 0, 10, 10}, 1, Color::rgb(255, 0, 0));
    const auto fader = addFill(2, Rect{30, 0, 40, 20}, 2, Color::rgb(0, 255, 0));
    drawer->invalidate(Rect{0, 0, 40, 20});
    drawer->beginFrame();

    // The frame thread's callbacks of the next pass, while workers draw.
    mover->invalidate();
    mover->setPosition(15, 8);
    mover->invalidate();
    fader->invalidate();
    fader->hide();
    addFill(3, Rect{0, 16, 40, 20}, 3, Color::gray(200))->invalidate();
    drawer->setBackground(Color::gray(9));
    drawer->invalidate(Rect{20, 0, 25, 3});

    EXPECT_TRUE(drawer->isDirty());
    // These are the open frame's own marks from the full invalidation; none of the later changes
    // show up here.
    for (uint32_t band = 0; band < drawer->getBandCount(); ++band) {
        EXPECT_EQ(drawer->getBandDirtyRect(band), (Rect{0, int32_t(band) * 4, 40, int32_t(band) * 4 + 4}));
    }
    // The open frame is drawn from its snapshot. (15,8) is still background, green still shows
    // although the fader is hidden, and the gray strip is absent.
    canvas.presentOpenFrame(*drawer);
    drawer->endFrame();
    EXPECT_EQ(canvas.getPixel(0, 0), kRed);
    EXPECT_EQ(canvas.getPixel(9, 9), kRed);
    EXPECT_EQ(canvas.getPixel(15, 8), kBlue);
    EXPECT_EQ(canvas.getPixel(35, 10), kGreen);
    EXPECT_EQ(canvas.getPixel(5, 18), kBlue);

    // Kept, not cleared, by endFrame.
    EXPECT_TRUE(drawer->isDirty());
    EXPECT_EQ(drawer->getBandDirtyRect(0), (Rect{0, 0, 40, 4}));
    EXPECT_EQ(drawer->getBandDirtyRect(4), (Rect{0, 16, 40, 20}));
    // The next frame uses the current state: red at its new place, gray 9 where the sprites left,
    // and gray 200 for the new strip.
    canvas.composeFrame(*drawer);
    EXPECT_FALSE(drawer->isDirty());
    EXPECT_EQ(canvas.getPixel(15, 8), kRed);
    EXPECT_EQ(canvas.getPixel(0, 0), 0x090909u) << "the new background where the sprite was";
    EXPECT_EQ(canvas.getPixel(35, 10), 0x090909u);
    EXPECT_EQ(canvas.getPixel(22, 1), 0x090909u);
    EXPECT_EQ(canvas.getPixel(5, 18), 0xC8C8C8u);
    // Band 3's mark spans only x 15..40, because the moved sprite and the fader reach no further
    // left. So (12,13) keeps the earlier blue.
    EXPECT_EQ(canvas.getPixel(12, 13), kBlue) << "not invalidated: the drawer alone does not redraw for a background";
}

// abandonFrame must fold the frame's own marks and those arriving while it was open back into the
// dirty state.
TEST_F(SpriteFrame, AnAbandonedFrameIsDrawnAgainByTheNext) {
    drawer->setBackground(Color::rgb(0, 0, 255));
    const auto mover = addFill(1, Rect{0, 0, 10, 10}, 1, Color::rgb(255, 0, 0));
    drawer->invalidate(Rect{0, 0, 10, 10});
    drawer->beginFrame();
    // Arrives while the failed frame is open; both must reach the next one.
    mover->invalidate();
    mover->setPosition(20, 12);
    mover->invalidate();
    drawer->abandonFrame();

    EXPECT_TRUE(drawer->isDirty());
    // Band 3 holds only the moved sprite's new rectangle 20..30, clipped to rows 12..16.
    EXPECT_EQ(drawer->getBandDirtyRect(0), (Rect{0, 0, 10, 4}));
    EXPECT_EQ(drawer->getBandDirtyRect(3), (Rect{20, 12, 30, 16}));
    EXPECT_TRUE(drawer->getCommands().empty()) << "the frame is closed";
    // The redraw uses the sprite's new position: blue background where it was and red where it is
    // now.
    canvas.composeFrame(*drawer);
    EXPECT_EQ(canvas.getPixel(0, 0), kBlue) << "drawn with the sprite where it is now";
    EXPECT_EQ(canvas.getPixel(25, 15), kRed);
    EXPECT_FALSE(drawer->isDirty());

    drawer->abandonFrame();
    EXPECT_FALSE(drawer->isDirty()) << "with no frame open there is nothing to fold back";
    drawer->beginFrame();
    drawer->abandonFrame();
    EXPECT_FALSE(drawer->isDirty()) << "a frame that draws nothing leaves nothing behind";
}

// With no background set, the drawer leaves uncovered dirty pixels as the band image held them and
// counts no background fill.
TEST_F(SpriteFrame, WithoutABackgroundUncoveredPixelsKeepTheBandImage) {
    addFill(1, Rect{0, 0, 10, 10}, 1, Color::rgb(255, 0, 0));
    drawer->invalidate(Rect{0, 0, 20, 4});
    canvas.composeFrame(*drawer);
    EXPECT_EQ(canvas.getPixel(0, 0), kRed);
    EXPECT_EQ(canvas.getPixel(15, 0), 0xA5A5A5u) << "the junk the band image held";
    EXPECT_EQ(drawer->getBackgroundFillCount(), 0u);
}

// shown is the canvas value expected for dirty pixels that no command covers.
struct BackgroundCase {
    const char* name;
    Color color;
    uint32_t shown;
};

// This lets gtest print a failing parameter by its name.
void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }

// gtest names each instantiation with this, so every case name must be a distinct identifier.
std::string backgroundName(const ::testing::TestParamInfo<BackgroundCase>& info) { return info.param.name; }

class SpriteBackground : public SpriteFrame, public ::testing::WithParamInterface<BackgroundCase> {};

// The dirty rectangle 0..35 x 0..12 touches bands 0, 1 and 2. The lowest command covers only part
// of it, so each of those bands paints the background.
TEST_P(SpriteBackground, ShowsWhereNoCommandCoversTheDirtyRectangle) {
    const BackgroundCase& c = GetParam();
    drawer->setBackground(c.color);
    addFill(1, Rect{2, 2, 10, 10}, 1, Color::rgb(255, 0, 0));
    // Translucent over the background: it mixes with the background, not with junk.
    addFill(2, Rect{20, 2, 30, 10}, 2, Color::rgba(0, 255, 0, 128));
    drawer->invalidate(Rect{0, 0, 35, 12});
    canvas.composeFrame(*drawer);

    EXPECT_EQ(canvas.getPixel(0, 0), c.shown);
    EXPECT_EQ(canvas.getPixel(34, 11), c.shown);
    EXPECT_EQ(canvas.getPixel(5, 5), kRed);
    EXPECT_EQ(canvas.getPixel(36, 5), kUntouched) << "outside the dirty rectangle";
    EXPECT_EQ(canvas.getPixel(5, 15), kUntouched);
    // Bands 0, 1 and 2 each fill their dirty rectangle once.
    EXPECT_EQ(drawer->getBackgroundFillCount(), 3u);

    // A second canvas composing the same dirty rectangle must give identical pixels, so no result
    // may depend on what a band image held before.
    FrameCanvas again(*drawer, kUntouched);
    drawer->invalidate(Rect{0, 0, 35, 12});
    again.composeFrame(*drawer);
    EXPECT_EQ(again.getPixels(), canvas.getPixels()) << "nothing of the band image's junk shows";
}

// The alpha of a background is ignored.
INSTANTIATE_TEST_SUITE_P(Colors, SpriteBackground,
                         ::testing::Values(BackgroundCase{"Gray", Color::gray(40), 0x282828},
                                           BackgroundCase{"Rgb", Color::rgb(1, 2, 3), 0x010203},
                                           BackgroundCase{"GrayAlphaIsOpaque", Color::grayAlpha(40, 0), 0x282828},
                                           BackgroundCase{"RgbaIsOpaque", Color::rgba(1, 2, 3, 100), 0x010203}),
                         backgroundName);

// setBackground checks the colour's kind, and this cast value must throw invalid_argument.
TEST_F(SpriteFrame, AColourOfUnknownKindIsRefused) {
    EXPECT_THROW(drawer->setBackground(Color{static_cast<ColorKind>(7), {1, 2, 3, 4}}), std::invalid_argument);
}

// The fill is skipped only when the lowest command is a Normal fill that is fully opaque in colour
// and opacity and covers the whole dirty rectangle. Otherwise rows 1..19 touch all five bands and
// each fills once.
TEST_F(SpriteFrame, NoBackgroundFillUnderAnOpaqueFillOverTheWholeDirtyRectangle) {
    struct Case {
        const char* name;
        Rect rect;
        Color color;
        BlendMode mode;
        uint8_t opacity;
        bool filled;
    };
    const Rect all{0, 0, 40, 20};
    const Case cases[] = {
        {"opaque Normal fill over everything", all, Color::rgb(9, 9, 9), BlendMode::Normal, 255, false},
        {"opaque gray fill over the dirty rectangle only", Rect{1, 1, 30, 19}, Color::gray(9), BlendMode::Normal, 255,
         false},
        {"a fill one column short", Rect{1, 1, 29, 19}, Color::rgb(9, 9, 9), BlendMode::Normal, 255, true},
        {"a translucent colour", all, Color::rgba(9, 9, 9, 254), BlendMode::Normal, 255, true},
        {"an opacity below 255", all, Color::rgb(9, 9, 9), BlendMode::Normal, 254, true},
        {"a mode that reads the target", all, Color::rgb(9, 9, 9), BlendMode::Add, 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own manager and drawer so that fill counts do not carry over between
        // cases.
        const auto localManager = std::make_shared<SpriteManager>();
        const auto localDrawer = std::make_shared<SpriteDrawer>(40, 20, 4, localManager);
        localDrawer->setBackground(Color::gray(200));
        // Z order 0 makes this fill the lowest command; the image sprite is added with z order 1
        // above it.
        const auto lowest = std::make_shared<FillRectSprite>(localManager, localDrawer, 1, c.rect, 0, c.color);
        lowest->setBlendMode(c.mode);
        lowest->setOpacity(c.opacity);
        lowest->show();
        localManager->add(lowest);
        // Above the lowest command, covering everything, changes nothing.
        const auto above = std::make_shared<ImageSprite>(localManager, localDrawer, 2, 0, 0, 1,
                                                         std::make_shared<Image>(40, 20, PixelFormat::Bgra32));
        above->show();
        localManager->add(above);
        // The dirty rectangle is x 1..30 and rows 1..19. A fill ending at 29 misses its last
        // column.
        localDrawer->invalidate(Rect{1, 1, 30, 19});
        FrameCanvas picture(*localDrawer, kUntouched);
        picture.composeFrame(*localDrawer);
        EXPECT_EQ(localDrawer->getBackgroundFillCount(), c.filled ? 5u : 0u);
    }
}

}  // namespace
}  // namespace tessary
