// Picking: the topmost sprite whose pixel shows at a point, whether the
// drawer answers from its band index (after a frame), from it and the
// sprites changed since, or from every sprite (before the first frame, or
// after sprites were added, removed or re-ordered).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <tessary/pixel/Image.h>
#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/ImageSprite.h>
#include <tessary/sprite/SpriteDrawer.h>
#include <tessary/sprite/SpriteManager.h>
#include "tests/sprite/FrameCanvas.h"

namespace tessary {
namespace {

// 200 x 100 pixels in bands of 4 rows: several tiles and bands.
class SpritePick : public ::testing::Test {
protected:
    SpritePick() {
        fill(1, Rect{0, 0, 200, 100}, 0, Color::rgb(255, 255, 255));        // the background sprite
        fill(2, Rect{10, 10, 60, 40}, 1, Color::rgb(255, 0, 0));            // overlapped by 3
        fill(3, Rect{40, 20, 90, 50}, 2, Color::rgba(0, 0, 255, 40));       // translucent colour
        fill(4, Rect{100, 10, 140, 40}, 5, Color::rgb(0, 255, 0))->hide();  // hidden
        fill(5, Rect{100, 50, 140, 80}, 5, Color::rgba(9, 9, 9, 0));        // a colour of alpha 0
        fill(6, Rect{150, 10, 190, 40}, 5, Color::rgb(1, 2, 3))->setOpacity(0);
        // An image whose left half has alpha 0, partly off the target.
        auto image = std::make_shared<Image>(20, 10, PixelFormat::Bgra32);
        {
            ImageWriteLock pixels(*image);
            for (int32_t y = 0; y < 10; ++y) {
                for (int32_t x = 0; x < 20; ++x) {
                    pixels.pixels()[y * image->getPitch() + x * 4 + 3] = x < 10 ? 0 : 255;
                }
            }
        }
        addShown(std::make_shared<ImageSprite>(manager, drawer, 7, 185, 90, 6, image));
        // Wholly off the target.
        fill(8, Rect{-50, -50, -10, -10}, 9, Color::rgb(7, 7, 7));
        // An opaque format: every pixel covers, at the highest z-order of equals added last.
        addShown(std::make_shared<ImageSprite>(manager, drawer, 9, 150, 60, 5,
                                               std::make_shared<Image>(10, 10, PixelFormat::Bgr24)));
    }

    std::shared_ptr<FillRectSprite> fill(int32_t id, const Rect& rect, int32_t zOrder, const Color& color) {
        auto sprite = std::make_shared<FillRectSprite>(manager, drawer, id, rect, zOrder, color);
        addShown(sprite);
        return sprite;
    }

    void addShown(const std::shared_ptr<SpriteBase>& sprite) {
        manager->add(sprite);
        sprite->show();
    }

    int32_t pick(int32_t x, int32_t y) const {
        const std::shared_ptr<ISprite> sprite = drawer->findSpriteAt(Point{x, y});
        return sprite ? sprite->getId() : -1;
    }

    void expectPicks() const {
        struct Case {
            const char* name;
            Point point;
            int32_t id;  // -1: none
        };
        const Case cases[] = {
            {"the background only", {5, 5}, 1},
            {"the lower of two overlapping", {20, 15}, 2},
            {"a translucent colour over another", {50, 30}, 3},
            {"hidden: what lies below", {110, 20}, 1},
            {"a colour of alpha 0: what lies below", {110, 60}, 1},
            {"opacity 0: what lies below", {160, 20}, 1},
            {"an image pixel of alpha 0: what lies below", {187, 95}, 1},
            {"an image pixel of alpha 255", {198, 99}, 7},
            {"an opaque format", {155, 65}, 9},
            {"left of the target", {-1, 5}, -1},
            {"below the target", {5, 100}, -1},
            {"where the off-screen sprite would be", {-20, -20}, -1},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(pick(c.point.x, c.point.y), c.id) << c.name;
        }
    }

    std::shared_ptr<SpriteManager> manager = std::make_shared<SpriteManager>();
    std::shared_ptr<SpriteDrawer> drawer = std::make_shared<SpriteDrawer>(200, 100, 4, manager);
    testing::FrameCanvas canvas{*drawer, 0};
};

TEST_F(SpritePick, FindsTheTopmostShowingSpriteBeforeAndAfterAFrame) {
    {
        SCOPED_TRACE("before any frame: every sprite");
        expectPicks();
    }
    canvas.composeFrame(*drawer);
    SCOPED_TRACE("after a frame: from the band index");
    expectPicks();
}

TEST_F(SpritePick, SeesChangesNoFrameHasTakenYet) {
    canvas.composeFrame(*drawer);
    const auto mover = manager->find(2);
    mover->setPosition(150, 60);  // now over sprite 9, but below it
    mover->setZOrder(7);          // and now above it: the order is stale until sorted
    EXPECT_EQ(pick(155, 65), 2);
    EXPECT_EQ(pick(20, 15), 1) << "moved away";
    canvas.composeFrame(*drawer);
    manager->find(9)->hide();
    manager->find(2)->hide();
    EXPECT_EQ(pick(155, 65), 1) << "changed since the frame, from the index";
    manager->find(4)->show();
    EXPECT_EQ(pick(110, 20), 4) << "shown since the frame, listed nowhere yet";
}

TEST_F(SpritePick, EqualZOrdersPickTheOneAddedLast) {
    fill(10, Rect{150, 60, 160, 70}, 5, Color::rgb(1, 1, 1));
    EXPECT_EQ(pick(155, 65), 10) << "unsorted";
    canvas.composeFrame(*drawer);
    EXPECT_EQ(pick(155, 65), 10) << "sorted";
}

}  // namespace
}  // namespace tessary
