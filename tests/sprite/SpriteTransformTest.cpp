// An ImageSprite scaled, flipped, filtered and tinted: the picture a frame
// shows is the transformed blit of its source, every change of those
// properties reaches the next frame as a whole redraw shows it, picking
// follows the transformed pixels, and bad values change nothing.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include <tessary/pixel/Fill.h>
#include <tessary/pixel/Image.h>
#include <tessary/pixel/TransformedBlit.h>
#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/ImageSprite.h>
#include <tessary/sprite/SpriteDrawer.h>
#include <tessary/sprite/SpriteManager.h>
#include "tests/sprite/FrameCanvas.h"
#include "tests/sprite/SpriteTestSupport.h"

namespace tessary {
namespace {

using testing::FrameCanvas;
using testing::makeRandomImage;
using testing::samePictures;

// Tests of an ImageSprite that draws a source rectangle at a destination size, flipped, filtered
// and tinted. Each check composes a frame on a FrameCanvas and compares it with a reference. The
// reference is drawn either directly with fill and blitTransformed, or by a fresh SpriteDrawer
// that redraws the whole target from the same manager. Other tests check which setters mark the
// drawer dirty, that rejected values throw and leave all state unchanged, and that findSpriteAt
// follows the alpha of the flipped, filtered and tinted pixels.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 40;
// Unsigned because row numbers are divided by it as uint32_t to find a band.
constexpr uint32_t kBandHeight = 4;
constexpr uint32_t kJunk = 0x123456;
const Color kBackground = Color::rgb(20, 40, 60);
const Color kWhite = Color::gray(255);

// A drawer with a background and nothing else yet; its first frame draws
// the whole target.
struct Scene {
    Scene() {
        drawer->setBackground(kBackground);
        // Invalidating the whole target makes the first frame paint the background everywhere, not
        // only under sprites.
        drawer->invalidate(Rect{0, 0, kWidth, kHeight});
    }

    std::shared_ptr<ImageSprite> addImage(std::shared_ptr<Image> image, int32_t x, int32_t y, int32_t zOrder = 1) {
        // The z-order doubles as the id, so sprites in one scene with distinct z-orders also have
        // distinct ids.
        auto sprite = std::make_shared<ImageSprite>(manager, drawer, zOrder, x, y, zOrder, std::move(image));
        manager->add(sprite);
        sprite->show();
        return sprite;
    }

    std::shared_ptr<SpriteManager> manager = std::make_shared<SpriteManager>();
    std::shared_ptr<SpriteDrawer> drawer = std::make_shared<SpriteDrawer>(kWidth, kHeight, kBandHeight, manager);
    FrameCanvas canvas{*drawer, kJunk};
};

// The picture as 0x00RRGGBB values, as FrameCanvas keeps it.
std::vector<uint32_t> pictureOf(const Image& image) {
    std::vector<uint32_t> pixels;
    const ImageReadLock lock(image);
    for (int32_t y = 0; y < image.getHeight(); ++y) {
        for (int32_t x = 0; x < image.getWidth(); ++x) {
            const uint8_t* p = lock.pixels() + std::ptrdiff_t(y) * image.getPitch() + x * 4;
            // Bgra32 stores each pixel as bytes B, G, R, A, so p[2] (red) goes to bits 16 to 23.
            // Alpha is dropped, to match FrameCanvas.
            pixels.push_back(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
        }
    }
    return pixels;
}

TEST(SpriteTransform, AFrameShowsTheTransformedBlitOfTheSource) {
    struct Case {
        const char* name;
        Point position;
        int32_t width;
        int32_t height;
        Flip flip;
        Filter filter;
        Color tint;
        BlendMode mode;
        uint8_t opacity;
    };
    const BlendMode normal = BlendMode::Normal;
    const Case cases[] = {
        {"scaled up", {5, 3}, 23, 15, Flip::None, Filter::Nearest, kWhite, normal, 255},
        {"scaled down", {5, 3}, 6, 4, Flip::None, Filter::Nearest, kWhite, normal, 255},
        {"scaled up, bilinear", {5, 3}, 23, 15, Flip::None, Filter::Bilinear, kWhite, normal, 255},
        {"scaled down, bilinear", {5, 3}, 7, 3, Flip::None, Filter::Bilinear, kWhite, normal, 255},
        {"flipped horizontally", {5, 3}, 8, 5, Flip::Horizontal, Filter::Nearest, kWhite, normal, 255},
        {"flipped vertically", {5, 3}, 8, 5, Flip::Vertical, Filter::Nearest, kWhite, normal, 255},
        {"flipped both ways and scaled", {5, 3}, 31, 9, Flip::Both, Filter::Bilinear, kWhite, normal, 255},
        {"tinted", {5, 3}, 8, 5, Flip::None, Filter::Nearest, Color::rgb(255, 128, 0), normal, 255},
        {"tinted translucently, scaled, added at opacity 180",
         {5, 3},
         17,
         12,
         Flip::Horizontal,
         Filter::Bilinear,
         Color::rgba(200, 255, 90, 150),
         BlendMode::Add,
         180},
        {"scaled partly off the target", {-9, 31}, 40, 20, Flip::Vertical, Filter::Bilinear, kWhite, normal, 255},
    };
    // The source {1, 1, 9, 6} is 8 x 5 pixels of a 12 x 8 random image. 23 x 15 scales it up and 6
    // x 4 down, while the 8 x 5 cases keep its size and test flip and tint alone.
    const std::shared_ptr<Image> image = makeRandomImage(12, 8, 21);
    const Rect sourceRect{1, 1, 9, 6};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        const auto sprite = scene.addImage(image, c.position.x, c.position.y);
        // The sprite's setters run in the order the cases list their fields; a frame is composed
        // only after all of them.
        sprite->setSourceRect(sourceRect);
        sprite->setDestinationSize(c.width, c.height);
        sprite->setFlip(c.flip);
        sprite->setFilter(c.filter);
        sprite->setTint(c.tint);
        sprite->setBlendMode(c.mode);
        sprite->setOpacity(c.opacity);
        scene.canvas.composeFrame(*scene.drawer);

        // The rectangle is the position plus the destination size, not the source size: the first
        // case gives {5, 3, 28, 18}.
        const Rect rect{c.position.x, c.position.y, c.position.x + c.width, c.position.y + c.height};
        EXPECT_EQ(sprite->getRect(), rect);
        Image expected(kWidth, kHeight, PixelFormat::Bgra32);
        // The reference is built without a clip context, in an image the size of the target, so
        // its own edges clip the last case the way the target does.
        fill(kBackground, nullptr, expected, BlendMode::Normal, Rect{0, 0, kWidth, kHeight}, 255);
        blitTransformed(nullptr, *image, expected, c.mode, rect, BlitTransform{sourceRect, c.flip, c.filter, c.tint},
                        c.opacity);
        // The expected image is turned into 0x00RRGGBB values, so it compares with the canvas
        // pixel for pixel.
        EXPECT_TRUE(samePictures(scene.canvas.getPixels(), pictureOf(expected), kWidth));
    }
}

// An opaque sprite over an opaque fill, so that a frame and a whole redraw
// agree exactly wherever they are clipped.
class SpriteTransformChange : public ::testing::Test, public Scene {
protected:
    SpriteTransformChange() {
        auto below =
            std::make_shared<FillRectSprite>(manager, drawer, 0, Rect{10, 8, 50, 30}, 0, Color::rgb(200, 9, 9));
        manager->add(below);
        below->show();
        // Copying random Bgra32 bytes into a Bgrx32 image gives random colours in a format whose
        // fourth byte is not read as alpha, so every pixel of the sprite covers.
        auto image = std::make_shared<Image>(9, 6, PixelFormat::Bgrx32);
        {
            const std::shared_ptr<Image> random = makeRandomImage(9, 6, 4);
            const ImageReadLock from(*random);
            ImageWriteLock to(*image);
            std::copy(from.pixels(), from.pixels() + std::ptrdiff_t(random->getPitch()) * 6, to.pixels());
        }
        // The 9 x 6 sprite at (20, 6) lies partly over the red fill {10, 8, 50, 30} and partly
        // over the bare background.
        sprite = addImage(image, 20, 6);
        // After this first frame the drawer holds only what each later change marks.
        canvas.composeFrame(*drawer);
    }

    // The picture of a reference drawer that takes every sprite afresh and
    // draws the whole target.
    std::vector<uint32_t> wholePicture() {
        // The reference shares the manager, so it draws the very sprites and the order the tested
        // drawer uses.
        SpriteDrawer reference(kWidth, kHeight, kBandHeight, manager);
        reference.setBackground(kBackground);
        FrameCanvas whole(reference, kJunk);
        // Invalidating everything makes the reference draw the whole target from scratch.
        reference.invalidate(Rect{0, 0, kWidth, kHeight});
        whole.composeFrame(reference);
        return whole.getPixels();
    }

    std::shared_ptr<ImageSprite> sprite;
};

struct Change {
    const char* name;
    std::function<void(ImageSprite&)> apply;
};

TEST_F(SpriteTransformChange, EachChangeReachesTheNextFrameAsAWholeRedrawShowsIt) {
    // The changes build on each other. Each one is applied to the state the previous ones left,
    // and a frame is composed between them.
    const Change changes[] = {
        {"scaled up", [](ImageSprite& s) { s.setDestinationSize(20, 13); }},
        {"moved", [](ImageSprite& s) { s.setPosition(30, 20); }},
        {"shrunk", [](ImageSprite& s) { s.setDestinationSize(5, 3); }},
        {"grown across bands", [](ImageSprite& s) { s.setDestinationSize(14, 30); }},
        {"flipped horizontally", [](ImageSprite& s) { s.setFlip(Flip::Horizontal); }},
        {"flipped vertically instead", [](ImageSprite& s) { s.setFlip(Flip::Vertical); }},
        {"bilinear", [](ImageSprite& s) { s.setFilter(Filter::Bilinear); }},
        {"tinted", [](ImageSprite& s) { s.setTint(Color::rgb(255, 0, 128)); }},
        {"tint alpha 0", [](ImageSprite& s) { s.setTint(Color::rgba(255, 255, 255, 0)); }},
        {"tint white again", [](ImageSprite& s) { s.setTint(kWhite); }},
        {"another source rectangle, the size kept",
         [](ImageSprite& s) {
             // The new source is 5 x 4, but the 14 x 30 destination set two changes earlier stays,
             // so the pixels are scaled to it.
             s.setSourceRect(Rect{2, 1, 7, 5});
         }},
        {"the source's own size again", [](ImageSprite& s) { s.clearDestinationSize(); }},
        {"unflipped", [](ImageSprite& s) { s.setFlip(Flip::None); }},
        {"scaled and moved partly off",
         [](ImageSprite& s) {
             s.setDestinationSize(25, 11);
             s.setPosition(-4, 33);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Both the old and the new rectangle must be marked: the old one so what the sprite
        // covered is redrawn, the new one so it is drawn.
        const Rect before = sprite->getRect();
        change.apply(*sprite);
        const Rect after = sprite->getRect();
        // What the sprite marked, as the drawer's pending rectangles hold it.
        for (const Rect& area : {before, after}) {
            // Rows are clipped to the target because an area may lie partly off it; the last
            // change puts an 11-row sprite at y 33.
            for (int32_t y = std::max(area.top, 0); y < std::min(area.bottom, kHeight); ++y) {
                // Row y lies in band y / 4; for example row 13 is in band 3.
                const Rect dirty = drawer->getBandDirtyRect(uint32_t(y) / kBandHeight);
                // That band's dirty rectangle must span the area's columns, clipped to the
                // target's width.
                ASSERT_TRUE(dirty.left <= std::max(area.left, 0) && dirty.right >= std::min(area.right, kWidth))
                    << "row " << y;
            }
        }
        canvas.composeFrame(*drawer);
        // The partial frame must match what a drawer redrawing everything would show.
        ASSERT_TRUE(samePictures(canvas.getPixels(), wholePicture(), kWidth));
    }
}

TEST_F(SpriteTransformChange, SettersThatChangeNoPixelMarkNothing) {
    // The image is 9 x 6 with no destination size, so setting 9 x 6, setting it again and clearing
    // it each leave the rectangle as it was. A filter at the source's own size, no flip, and white
    // given as rgba all leave the pixels unchanged.
    const Change noChanges[] = {
        {"the size the source has", [](ImageSprite& s) { s.setDestinationSize(9, 6); }},
        {"the same size again", [](ImageSprite& s) { s.setDestinationSize(9, 6); }},
        {"the source's size, from the one set to the same", [](ImageSprite& s) { s.clearDestinationSize(); }},
        {"a filter at the source's size", [](ImageSprite& s) { s.setFilter(Filter::Bilinear); }},
        {"no flip", [](ImageSprite& s) { s.setFlip(Flip::None); }},
        {"white as another kind", [](ImageSprite& s) { s.setTint(Color::rgba(255, 255, 255, 255)); }},
    };
    for (const Change& change : noChanges) {
        change.apply(*sprite);
        // The fixture composed a frame, so any mark since then would make the drawer dirty.
        EXPECT_FALSE(drawer->isDirty()) << change.name;
    }
}

TEST_F(SpriteTransformChange, BadValuesThrowAndChangeNothing) {
    sprite->setDestinationSize(12, 7);
    sprite->setFlip(Flip::Vertical);
    sprite->setTint(Color::rgb(1, 2, 3));
    // A frame after setting these values clears the dirty state, so the final isDirty check sees
    // only what the rejected calls might have marked.
    canvas.composeFrame(*drawer);
    // The command is taken before the rejected calls, so its rectangle can show later that the
    // geometry stayed the same.
    const DrawCommand command = sprite->getDrawCommand();
    EXPECT_THROW(sprite->setDestinationSize(0, 5), std::invalid_argument);
    EXPECT_THROW(sprite->setDestinationSize(5, -1), std::invalid_argument);
    // Zero, negative and INT32_MIN sizes are all refused.
    EXPECT_THROW(sprite->setDestinationSize(std::numeric_limits<int32_t>::min(), 5), std::invalid_argument);
    // Values cast from integers outside the enumerators are refused for flip, filter and colour
    // kind.
    EXPECT_THROW(sprite->setFlip(static_cast<Flip>(4)), std::invalid_argument);
    EXPECT_THROW(sprite->setFlip(static_cast<Flip>(-1)), std::invalid_argument);
    EXPECT_THROW(sprite->setFilter(static_cast<Filter>(2)), std::invalid_argument);
    EXPECT_THROW(sprite->setTint(Color{static_cast<ColorKind>(4), {1, 2, 3, 4}}), std::invalid_argument);
    EXPECT_EQ(sprite->getDestinationWidth(), 12);
    EXPECT_EQ(sprite->getDestinationHeight(), 7);
    EXPECT_EQ(sprite->getFlip(), Flip::Vertical);
    EXPECT_EQ(sprite->getFilter(), Filter::Nearest);
    EXPECT_EQ(sprite->getTint().pack(), Color::rgb(1, 2, 3).pack());
    EXPECT_EQ(sprite->getRect(), command.rect);
    // The refused calls marked nothing, so a failed setter leaves both the sprite and the drawer
    // as they were.
    EXPECT_FALSE(drawer->isDirty());
}

TEST(SpriteTransform, TheDestinationSizeMakesTheRectangle) {
    const auto image = std::make_shared<Image>(16, 8, PixelFormat::Bgra32);
    ImageSprite sprite({}, {}, 1, 5, 7, 0, image);
    // Without a destination size, the sprite reports the image's 16 x 8 as its size.
    EXPECT_FALSE(sprite.hasDestinationSize());
    EXPECT_EQ(sprite.getDestinationWidth(), 16);
    EXPECT_EQ(sprite.getDestinationHeight(), 8);
    // An empty source rectangle in the command means a plain blit; drawEveryCommand draws a blit
    // transformed only when its source rectangle covers pixels.
    EXPECT_TRUE(isEmpty(sprite.getDrawCommand().sourceRect)) << "a plain blit";
    sprite.setDestinationSize(40, 3);
    EXPECT_TRUE(sprite.hasDestinationSize());
    EXPECT_EQ(sprite.getRect(), (Rect{5, 7, 45, 10}));
    // Once a destination size is set, the command names the whole image as its source, so the blit
    // is drawn transformed.
    EXPECT_EQ(sprite.getDrawCommand().sourceRect, (Rect{0, 0, 16, 8}));
    sprite.setSourceRect(Rect{20, 0, 30, 8});
    // The source {20, 0, 30, 8} clips to nothing, so the rectangle collapses at the position and
    // the reported width is 0 though a size was set.
    EXPECT_EQ(sprite.getRect(), (Rect{5, 7, 5, 7})) << "nothing of the source left to draw";
    EXPECT_EQ(sprite.getDestinationWidth(), 0);
    sprite.setSourceRect(Rect{4, 2, 10, 6});
    sprite.setPosition(std::numeric_limits<int32_t>::max() - 10, 7);
    sprite.setDestinationSize(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max());
    // The size at (kMax - 10, 7) would reach beyond int32, so right and bottom stop at kMax.
    EXPECT_EQ(sprite.getRect(), (Rect{std::numeric_limits<int32_t>::max() - 10, 7, std::numeric_limits<int32_t>::max(),
                                      std::numeric_limits<int32_t>::max()}));
    sprite.clearDestinationSize();
    sprite.setPosition(5, 7);
    // With the size cleared, the 6 x 4 source {4, 2, 10, 6} at (5, 7) gives {5, 7, 11, 11}.
    EXPECT_EQ(sprite.getRect(), (Rect{5, 7, 11, 11}));
}

// A 4 x 2 image whose left column has alpha 0, drawn twice as large at (10,
// 10) over a fill: which of the sprite's columns show depends on flip,
// filter and tint.
TEST(SpriteTransform, PickingFollowsTheTransformedPixels) {
    Scene scene;
    auto below = std::make_shared<FillRectSprite>(scene.manager, scene.drawer, 0, Rect{0, 0, kWidth, kHeight}, 0,
                                                  Color::rgb(1, 2, 3));
    scene.manager->add(below);
    below->show();
    auto image = std::make_shared<Image>(4, 2, PixelFormat::Bgra32);
    {
        ImageWriteLock pixels(*image);
        for (int32_t y = 0; y < 2; ++y) {
            // Only the alpha byte is written: 0 in column 0 and 255 elsewhere.
            for (int32_t x = 0; x < 4; ++x) pixels.pixels()[y * image->getPitch() + x * 4 + 3] = x == 0 ? 0 : 255;
        }
    }
    const auto sprite = scene.addImage(image, 10, 10);
    // Scaled to 8 x 4, each source column fills two sprite columns, so nearest leaves sprite
    // columns 0 and 1 showing the fill below.
    sprite->setDestinationSize(8, 4);
    struct Case {
        const char* name;
        Flip flip;
        Filter filter;
        Color tint;
        bool shows[8];  // the sprite's columns, left to right
    };
    // Both image rows are alike, so flipping both ways picks the same columns as flipping
    // horizontally.
    const Case cases[] = {
        {"nearest", Flip::None, Filter::Nearest, kWhite, {false, false, true, true, true, true, true, true}},
        {"flipped", Flip::Horizontal, Filter::Nearest, kWhite, {true, true, true, true, true, true, false, false}},
        {"flipped both ways", Flip::Both, Filter::Nearest, kWhite, {true, true, true, true, true, true, false, false}},
        // Column 1's sample lies a quarter of the way to column 1 of the source.
        {"bilinear", Flip::None, Filter::Bilinear, kWhite, {false, true, true, true, true, true, true, true}},
        {"bilinear, half the alpha",
         Flip::None,
         Filter::Bilinear,
         Color::rgba(255, 255, 255, 128),
         {false, true, true, true, true, true, true, true}},
        {"tinted to alpha 1, which rounds every alpha to 0",
         Flip::None,
         Filter::Nearest,
         Color::rgba(255, 255, 255, 1),
         {}},
        {"tinted to alpha 0, flipped and bilinear", Flip::Vertical, Filter::Bilinear, Color::grayAlpha(255, 0), {}},
    };
    // The cases run once with no frame ever composed, then again with a frame composed after each
    // change. Picking must agree either way.
    for (const bool afterAFrame : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            sprite->setFlip(c.flip);
            sprite->setFilter(c.filter);
            sprite->setTint(c.tint);
            if (afterAFrame) scene.canvas.composeFrame(*scene.drawer);
            for (int32_t column = 0; column < 8; ++column) {
                // Rows 10 and 13 are the first and last of the sprite's four rows.
                for (const int32_t y : {10, 13}) {
                    const std::shared_ptr<ISprite> found = scene.drawer->findSpriteAt(Point{10 + column, y});
                    EXPECT_EQ(found, c.shows[column] ? std::static_pointer_cast<ISprite>(sprite)
                                                     : std::static_pointer_cast<ISprite>(below))
                        << "column " << column << ", row " << y << (afterAFrame ? ", after a frame" : "");
                }
            }
        }
    }
    // x = 18 is the first column past the sprite's right edge, 10 + 8.
    EXPECT_EQ(scene.drawer->findSpriteAt(Point{18, 10}), below) << "right of the sprite";
}

}  // namespace
}  // namespace tessary
