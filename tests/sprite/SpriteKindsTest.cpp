// The two sprite kinds: defaults, geometry, the commands they yield and their
// weak links to the manager and the drawer.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

#include <tessary/pixel/Image.h>
#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/ImageSprite.h>
#include <tessary/sprite/SpriteDrawer.h>
#include <tessary/sprite/SpriteManager.h>

namespace tessary {
namespace {

// Tests of the two sprite kinds seen through ISprite. They cover what a new sprite reports, that
// setters keep whatever they are given, and how each kind turns its position and size into the
// rectangle of the draw command it yields. They also check that sprites reach a manager and a
// drawer only through weak pointers. Tests without a fixture pass empty weak pointers, so nothing
// can be invalidated. The SpriteLinks fixture builds a real manager and drawer, so invalidate and
// invalidateOrder can be seen through isDirty, getBandDirtyRect and isUnsorted.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// ImageSprite takes its image as a shared_ptr, so the helper returns one; the format defaults to
// Bgra32 because most tests care only about the size.
std::shared_ptr<Image> makeImage(int32_t width, int32_t height, PixelFormat format = PixelFormat::Bgra32) {
    return std::make_shared<Image>(width, height, format);
}

TEST(SpriteKinds, NewSpritesAreHiddenNormalAndOpaque) {
    // FillRectSprite takes manager link, drawer link, id, rectangle, z-order and colour.
    // ImageSprite takes the links, id, x, y, z-order and image. The checks on getId, getZOrder,
    // getX and getY below confirm this order.
    const FillRectSprite fillSprite({}, {}, 1, Rect{0, 0, 4, 4}, 9, Color::gray(3));
    const ImageSprite imageSprite({}, {}, 2, 5, 6, 7, makeImage(2, 2));
    // Both sprites are read through const ISprite pointers, so the defaults checked are the ones
    // the interface reports for each kind.
    for (const ISprite* sprite :
         {static_cast<const ISprite*>(&fillSprite), static_cast<const ISprite*>(&imageSprite)}) {
        EXPECT_FALSE(sprite->isVisible());
        EXPECT_EQ(sprite->getBlendMode(), BlendMode::Normal);
        EXPECT_EQ(sprite->getOpacity(), 255);
    }
    EXPECT_EQ(fillSprite.getId(), 1);
    EXPECT_EQ(fillSprite.getZOrder(), 9);
    EXPECT_EQ(imageSprite.getId(), 2);
    EXPECT_EQ(imageSprite.getZOrder(), 7);
}

TEST(SpriteKinds, SettersStoreAnyValueUnchanged) {
    ImageSprite sprite({}, {}, 0, 0, 0, 0, makeImage(1, 1));
    sprite.show();
    EXPECT_TRUE(sprite.isVisible());
    sprite.hide();
    EXPECT_FALSE(sprite.isVisible());
    // -1 matches no BlendMode enumerator, yet the test expects it back as -1, so setBlendMode
    // stores the value without a range check.
    sprite.setBlendMode(static_cast<BlendMode>(-1));
    EXPECT_EQ(static_cast<int32_t>(sprite.getBlendMode()), -1);
    sprite.setOpacity(0);
    EXPECT_EQ(sprite.getOpacity(), 0);
    sprite.setZOrder(kMin);
    EXPECT_EQ(sprite.getZOrder(), kMin);
    // The extremes of int32 go in and come back as given; the position is stored, not clamped.
    sprite.setPosition(kMax, kMin);
    EXPECT_EQ(sprite.getX(), kMax);
    EXPECT_EQ(sprite.getY(), kMin);
}

TEST(SpriteKinds, FillRectSpriteKeepsItsSizeWhenMoved) {
    struct Case {
        Rect rect;
        int32_t x, y;
        Rect expected;
    };
    // A 20 x 40 rectangle moved to (-15, 100) becomes {-15, 100, 5, 140}: right is -15 + 20 and
    // bottom is 100 + 40. In the last case the width is 10 and the new left is kMax - 4, so right
    // would be kMax + 6 and is held at kMax.
    const Case cases[] = {
        {{10, 20, 30, 60}, 0, 0, {0, 0, 20, 40}},
        {{10, 20, 30, 60}, -15, 100, {-15, 100, 5, 140}},
        {{0, 0, 0, 0}, 7, 8, {7, 8, 7, 8}},
        // The shift exceeds int32 in both directions; only far edges saturate.
        {{kMax - 10, kMax - 10, kMax, kMax}, kMin, kMin, {kMin, kMin, kMin + 10, kMin + 10}},
        {{kMin, kMin, kMin + 10, kMin + 10}, kMax - 4, kMax - 4, {kMax - 4, kMax - 4, kMax, kMax}},
    };
    for (const Case& c : cases) {
        FillRectSprite sprite({}, {}, 0, c.rect, 0, Color::gray(0));
        sprite.setPosition(c.x, c.y);
        // The stream text names the failing case, because the loop shares one test.
        EXPECT_EQ(sprite.getRect(), c.expected) << "moved to " << c.x << ", " << c.y;
        EXPECT_EQ(sprite.getX(), c.x);
        EXPECT_EQ(sprite.getY(), c.y);
        // getRect and the rectangle in the command must agree after a move.
        EXPECT_EQ(sprite.getDrawCommand().rect, c.expected);
    }
}

TEST(SpriteKinds, FillRectSpriteYieldsAFillCommand) {
    // Rect fields are left, top, right, bottom, so this fill covers the 2 x 2 pixels from (1, 2).
    FillRectSprite sprite({}, {}, 3, Rect{1, 2, 3, 4}, 0, Color::rgba(10, 20, 30, 40));
    sprite.setBlendMode(BlendMode::Subtract);
    sprite.setOpacity(77);
    const DrawCommand command = sprite.getDrawCommand();
    EXPECT_EQ(command.kind, DrawKind::Fill);
    EXPECT_EQ(command.blendMode, BlendMode::Subtract);
    EXPECT_EQ(command.opacity, 77);
    EXPECT_EQ(command.rect, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(command.color.kind, ColorKind::Rgba);
    // The colours are compared through pack(), with the kind checked on its own just above.
    EXPECT_EQ(command.color.pack(), Color::rgba(10, 20, 30, 40).pack());
    // A fill command carries no image pointer; the drawing code tells the kinds apart by the kind
    // field.
    EXPECT_EQ(command.image, nullptr);
}

TEST(SpriteKinds, ImageSpriteYieldsABlitCommandOverItsImage) {
    const std::shared_ptr<Image> image = makeImage(16, 8, PixelFormat::Gray8);
    ImageSprite sprite({}, {}, 4, 5, 7, 0, image);
    sprite.setBlendMode(BlendMode::Add);
    sprite.setOpacity(128);
    const DrawCommand command = sprite.getDrawCommand();
    EXPECT_EQ(command.kind, DrawKind::Blit);
    EXPECT_EQ(command.blendMode, BlendMode::Add);
    EXPECT_EQ(command.opacity, 128);
    // A 16 x 8 image at (5, 7) covers {5, 7, 21, 15}: right is x + 16 and bottom is y + 8. Without
    // a source rectangle the blit starts at the image's origin.
    EXPECT_EQ(command.rect, (Rect{5, 7, 21, 15}));
    EXPECT_EQ(command.sourceOrigin, (Point{0, 0}));
    // The command holds a raw pointer to the very image the sprite shares, so it stays valid only
    // while the sprite keeps that image.
    EXPECT_EQ(command.image, image.get());
    EXPECT_EQ(sprite.getX(), 5);
    EXPECT_EQ(sprite.getY(), 7);
    EXPECT_EQ(sprite.getImage(), image);
}

TEST(SpriteKinds, ImageSpriteRectangleStopsAtTheInt32Range) {
    ImageSprite sprite({}, {}, 0, kMax - 3, kMax - 1, 0, makeImage(16, 8));
    // At (kMax - 3, kMax - 1) a 16 x 8 image would end at kMax + 13 and kMax + 7. Both far edges
    // stop at kMax while the near edges stay at the position.
    EXPECT_EQ(sprite.getDrawCommand().rect, (Rect{kMax - 3, kMax - 1, kMax, kMax}));
    sprite.setPosition(kMin, kMin);
    // From kMin the full size fits, so no edge is clamped.
    EXPECT_EQ(sprite.getDrawCommand().rect, (Rect{kMin, kMin, kMin + 16, kMin + 8}));
}

TEST(SpriteKinds, ImageSpriteNeedsAnImage) {
    // The constructor refuses a null image, so every ImageSprite has one to draw.
    EXPECT_THROW(ImageSprite({}, {}, 0, 0, 0, 0, nullptr), std::invalid_argument);
}

TEST(SpriteKinds, DowncastFromTheInterfaceFindsOnlyImageSprites) {
    const std::shared_ptr<ISprite> image = std::make_shared<ImageSprite>(
        std::weak_ptr<SpriteManager>{}, std::weak_ptr<SpriteDrawer>{}, 0, 0, 0, 0, makeImage(1, 1));
    const std::shared_ptr<ISprite> fill = std::make_shared<FillRectSprite>(
        std::weak_ptr<SpriteManager>{}, std::weak_ptr<SpriteDrawer>{}, 0, Rect{}, 0, Color::gray(0));
    // Callers tell an image sprite apart from a fill by dynamic_pointer_cast on the shared ISprite
    // pointer.
    EXPECT_NE(std::dynamic_pointer_cast<ImageSprite>(image), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<ImageSprite>(fill), nullptr);
}

// Both kinds reach the drawer and the manager through weak links that may
// outlive their targets.
class SpriteLinks : public ::testing::Test {
protected:
    std::shared_ptr<SpriteManager> manager = std::make_shared<SpriteManager>();
    // An 800 x 600 target in bands of 10 rows, so row y lies in band y / 10.
    std::shared_ptr<SpriteDrawer> drawer = std::make_shared<SpriteDrawer>(800, 600, 10, manager);
    std::shared_ptr<ImageSprite> imageSprite =
        std::make_shared<ImageSprite>(manager, drawer, 1, 100, 15, 0, makeImage(100, 20));
    std::shared_ptr<FillRectSprite> fillSprite =
        std::make_shared<FillRectSprite>(manager, drawer, 2, Rect{0, 590, 10, 600}, 0, Color::gray(0));
};

TEST_F(SpriteLinks, InvalidateReportsTheCurrentSpriteRectangle) {
    imageSprite->invalidate();
    EXPECT_TRUE(drawer->isDirty());
    // Band 1 holds rows 10 to 19, so it gets the sprite rectangle cut to rows 15..20. Band 3 holds
    // rows 30 to 39 and gets rows 30..35.
    EXPECT_EQ(drawer->getBandDirtyRect(1), (Rect{100, 15, 200, 20}));
    EXPECT_EQ(drawer->getBandDirtyRect(3), (Rect{100, 30, 200, 35}));
    fillSprite->invalidate();
    EXPECT_EQ(drawer->getBandDirtyRect(59), (Rect{0, 590, 10, 600}));
    // After the move the 10 x 10 fill covers {5, 0, 15, 10}, all within band 0. invalidate reports
    // where the sprite is now.
    fillSprite->setPosition(5, 0);
    fillSprite->invalidate();
    EXPECT_EQ(drawer->getBandDirtyRect(0), (Rect{5, 0, 15, 10}));
}

TEST_F(SpriteLinks, InvalidateOrderMarksTheManagerUnsorted) {
    // Sorting first clears the flag, so the check after invalidateOrder sees only what that call
    // set.
    manager->sortIfUnsorted();
    ASSERT_FALSE(manager->isUnsorted());
    imageSprite->invalidateOrder();
    EXPECT_TRUE(manager->isUnsorted());
    // The manager is sorted again so the fill sprite's call is seen on its own.
    manager->sortIfUnsorted();
    fillSprite->invalidateOrder();
    EXPECT_TRUE(manager->isUnsorted());
}

TEST_F(SpriteLinks, SpritesOutlivingDrawerAndManagerDoNothing) {
    // The fixture's pointers are the last strong ones, as the next test proves, so both objects
    // are destroyed here and the sprites' weak links expire.
    drawer.reset();
    manager.reset();
    for (ISprite* sprite : {static_cast<ISprite*>(imageSprite.get()), static_cast<ISprite*>(fillSprite.get())}) {
        // Each call must find its target gone and return without effect.
        EXPECT_NO_THROW(sprite->invalidate());
        EXPECT_NO_THROW(sprite->invalidateOrder());
    }
}

TEST_F(SpriteLinks, SpritesHoldNeitherDrawerNorManager) {
    const std::weak_ptr<SpriteDrawer> weakDrawer = drawer;
    const std::weak_ptr<SpriteManager> weakManager = manager;
    // The drawer goes first; it was built with the manager, and the manager is released right
    // after.
    drawer.reset();
    manager.reset();
    // Both expire, so neither sprite kept a strong reference to the drawer or the manager.
    EXPECT_TRUE(weakDrawer.expired());
    EXPECT_TRUE(weakManager.expired());
}

}  // namespace
}  // namespace tessary
