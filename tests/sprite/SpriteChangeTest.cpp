// Sprites that change between frames: each kind of change must reach the next
// frame's picture exactly as a reference drawer shows it, one that no sprite
// reports to and that so takes every sprite afresh in every frame, drawing
// the same dirty rectangles. (The same rectangles, because the kernels may
// round a translucent pixel one step apart when its row is clipped
// elsewhere.) The drawer under test keeps its commands from frame to frame
// and hears of changes only from the sprites.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
using testing::makeRandomImage;
using testing::samePictures;

constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 30;
constexpr uint32_t kBandHeight = 4;
constexpr uint32_t kJunk = 0x123456;

// The callers' rules: invalidate what a change uncovers and what it covers.
void move(ISprite& sprite, int32_t x, int32_t y) {
    sprite.invalidate();
    sprite.setPosition(x, y);
    sprite.invalidate();
}

// Members are public: the table of changes below works on them.
// The drawer's next frame into `canvas`, and the same dirty rectangles drawn
// by `reference` into `expected`.
void composeBoth(SpriteDrawer& drawer, FrameCanvas& canvas, SpriteDrawer& reference, FrameCanvas& expected) {
    drawer.beginFrame();
    for (uint32_t band = 0; band < drawer.getBandCount(); ++band) {
        const Rect dirty = drawer.getBandDirtyRect(band);
        if (!isEmpty(dirty)) reference.invalidate(dirty);
    }
    canvas.presentOpenFrame(drawer);
    drawer.endFrame();
    expected.composeFrame(reference);
}

class ChangeScene {
public:
    ChangeScene() {
        drawer->setBackground(Color::rgb(7, 8, 9));
        addFill(Rect{2, 3, 30, 20}, 1, Color::rgb(200, 40, 40));
        addFill(Rect{10, 1, 20, 29}, 2, Color::rgba(40, 200, 40, 120));
        addImage(20, 6, 3, makeRandomImage(17, 13, 1));
        addImage(-5, 18, 4, makeRandomImage(9, 9, 2));
        addFill(Rect{-20, -20, -10, -10}, 5, Color::gray(90));  // outside the target
        addImage(kWidth + 3, 4, 6, makeRandomImage(5, 5, 3));   // outside too
        for (const auto& sprite : sprites) sprite->setOpacity(230);
        sprites[3]->setBlendMode(BlendMode::Add);
        for (const auto& sprite : sprites) sprite->show();
        reference.setBackground(Color::rgb(7, 8, 9));
        drawer->invalidate(Rect{0, 0, kWidth, kHeight});
        composeFrames();
    }

    // Both frames; true when their pictures agree.
    ::testing::AssertionResult composeFrames() {
        composeBoth(*drawer, canvas, reference, expected);
        return samePictures(canvas.getPixels(), expected.getPixels(), kWidth);
    }

    void addFill(const Rect& rect, int32_t zOrder, const Color& color) {
        auto sprite = std::make_shared<FillRectSprite>(manager, drawer, int32_t(sprites.size()), rect, zOrder, color);
        manager->add(sprite);
        fills.push_back(sprite);
        sprites.push_back(sprite);
    }

    void addImage(int32_t x, int32_t y, int32_t zOrder, std::shared_ptr<Image> image) {
        auto sprite =
            std::make_shared<ImageSprite>(manager, drawer, int32_t(sprites.size()), x, y, zOrder, std::move(image));
        manager->add(sprite);
        images.push_back(sprite);
        sprites.push_back(sprite);
    }

    // The whole picture as the reference draws it from the sprites as they are.
    std::vector<uint32_t> wholePicture() {
        FrameCanvas whole(reference, kJunk);
        reference.invalidate(Rect{0, 0, kWidth, kHeight});
        whole.composeFrame(reference);
        return whole.getPixels();
    }

    std::shared_ptr<SpriteManager> manager = std::make_shared<SpriteManager>();
    std::shared_ptr<SpriteDrawer> drawer = std::make_shared<SpriteDrawer>(kWidth, kHeight, kBandHeight, manager);
    FrameCanvas canvas{*drawer, kJunk};
    SpriteDrawer reference{kWidth, kHeight, kBandHeight, manager};
    FrameCanvas expected{reference, kJunk};
    std::vector<std::shared_ptr<ISprite>> sprites;
    std::vector<std::shared_ptr<FillRectSprite>> fills;
    std::vector<std::shared_ptr<ImageSprite>> images;
};

class SpriteChange : public ::testing::Test, public ChangeScene {};

struct ChangeCase {
    const char* name;
    std::function<void(ChangeScene&)> change;
};

TEST_F(SpriteChange, EachKindOfChangeReachesTheNextFrame) {
    const ChangeCase cases[] = {
        {"move", [](ChangeScene& t) { move(*t.sprites[2], 3, 11); }},
        {"move across bands and partly out", [](ChangeScene& t) { move(*t.sprites[0], 25, 22); }},
        {"hide",
         [](ChangeScene& t) {
             t.sprites[1]->invalidate();
             t.sprites[1]->hide();
         }},
        {"show",
         [](ChangeScene& t) {
             t.sprites[1]->show();
             t.sprites[1]->invalidate();
         }},
        {"z-order up",
         [](ChangeScene& t) {
             t.sprites[0]->setZOrder(10);
             t.sprites[0]->invalidateOrder();
             t.sprites[0]->invalidate();
         }},
        {"z-order down",
         [](ChangeScene& t) {
             t.sprites[3]->setZOrder(-1);
             t.sprites[3]->invalidateOrder();
             t.sprites[3]->invalidate();
         }},
        {"opacity",
         [](ChangeScene& t) {
             t.sprites[2]->invalidate();
             t.sprites[2]->setOpacity(77);
         }},
        {"blend mode",
         [](ChangeScene& t) {
             t.sprites[0]->invalidate();
             t.sprites[0]->setBlendMode(BlendMode::Subtract);
         }},
        {"colour",
         [](ChangeScene& t) {
             t.fills[1]->invalidate();
             t.fills[1]->setColor(Color::grayAlpha(250, 200));
         }},
        {"into the target from outside", [](ChangeScene& t) { move(*t.sprites[4], 30, 15); }},
        {"back out of the target", [](ChangeScene& t) { move(*t.sprites[4], -50, 5); }},
        {"outside the target only", [](ChangeScene& t) { move(*t.sprites[5], kWidth + 10, -8); }},
    };
    // One scene, changed step by step: each change meets the state the ones
    // before left, so later frames also show that nothing earlier went stale.
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*this);
        ASSERT_TRUE(composeFrames());
    }
    drawer->invalidate(Rect{0, 0, kWidth, kHeight});
    EXPECT_TRUE(composeFrames()) << "redrawn whole";
}

TEST_F(SpriteChange, ManyChangesOfOneSpriteInOnePass) {
    ISprite& sprite = *sprites[2];
    for (int32_t step = 0; step < 12; ++step) move(sprite, 2 * step - 4, step * 3 - 6);
    sprite.invalidate();
    sprite.hide();
    sprite.setOpacity(0);
    sprite.show();
    sprite.setOpacity(180);
    sprite.setBlendMode(BlendMode::Multiply);
    sprite.invalidate();
    EXPECT_TRUE(composeFrames());
}

// Pictures whose channels differ by a few steps at most: a frame and a whole
// redraw may round each translucent layer of a pixel one step apart where
// rows are clipped apart. A change that failed to reach the picture leaves a
// sprite of opacity 230 or none, far more.
::testing::AssertionResult nearPictures(const std::vector<uint32_t>& actual, const std::vector<uint32_t>& expected) {
    for (std::size_t i = 0; i < actual.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = int(actual[i] >> shift & 0xFF);
            const int b = int(expected[i] >> shift & 0xFF);
            if (a - b > 3 || b - a > 3) {
                return ::testing::AssertionFailure() << "pixel (" << i % kWidth << ", " << i / kWidth
                                                     << "): " << std::hex << actual[i] << " instead of " << expected[i];
            }
        }
    }
    return ::testing::AssertionSuccess();
}

struct SetterCase {
    const char* name;
    std::function<void(ChangeScene&)> alone;
    // The same change with the marks callers once had to make themselves.
    std::function<void(ChangeScene&)> marked;
};

TEST_F(SpriteChange, EachSetterAloneReachesTheNextFrameAsWithExplicitMarks) {
    const auto sheet = makeRandomImage(20, 10, 9);
    const SetterCase cases[] = {
        {"move", [](ChangeScene& t) { t.sprites[2]->setPosition(3, 11); },
         [](ChangeScene& t) { move(*t.sprites[2], 3, 11); }},
        {"hide", [](ChangeScene& t) { t.sprites[1]->hide(); },
         [](ChangeScene& t) {
             t.sprites[1]->invalidate();
             t.sprites[1]->hide();
         }},
        {"show", [](ChangeScene& t) { t.sprites[1]->show(); },
         [](ChangeScene& t) {
             t.sprites[1]->show();
             t.sprites[1]->invalidate();
         }},
        {"opacity", [](ChangeScene& t) { t.sprites[3]->setOpacity(77); },
         [](ChangeScene& t) {
             t.sprites[3]->invalidate();
             t.sprites[3]->setOpacity(77);
         }},
        {"opacity 0", [](ChangeScene& t) { t.sprites[0]->setOpacity(0); },
         [](ChangeScene& t) {
             t.sprites[0]->invalidate();
             t.sprites[0]->setOpacity(0);
         }},
        {"opacity back from 0", [](ChangeScene& t) { t.sprites[0]->setOpacity(200); },
         [](ChangeScene& t) {
             t.sprites[0]->invalidate();
             t.sprites[0]->setOpacity(200);
         }},
        {"blend mode", [](ChangeScene& t) { t.sprites[2]->setBlendMode(BlendMode::Subtract); },
         [](ChangeScene& t) {
             t.sprites[2]->invalidate();
             t.sprites[2]->setBlendMode(BlendMode::Subtract);
         }},
        {"z-order", [](ChangeScene& t) { t.sprites[0]->setZOrder(10); },
         [](ChangeScene& t) {
             t.sprites[0]->setZOrder(10);
             t.sprites[0]->invalidateOrder();
             t.sprites[0]->invalidate();
         }},
        {"colour", [](ChangeScene& t) { t.fills[1]->setColor(Color::grayAlpha(250, 200)); },
         [](ChangeScene& t) {
             t.fills[1]->invalidate();
             t.fills[1]->setColor(Color::grayAlpha(250, 200));
         }},
        {"fill rectangle",
         [](ChangeScene& t) {
             t.fills[1]->setRect(Rect{4, 20, 40, 26});
         },
         [](ChangeScene& t) {
             t.fills[1]->invalidate();
             t.fills[1]->setRect(Rect{4, 20, 40, 26});
             t.fills[1]->invalidate();
         }},
        {"image", [&sheet](ChangeScene& t) { t.images[0]->setImage(sheet); },
         [&sheet](ChangeScene& t) {
             t.images[0]->invalidate();
             t.images[0]->setImage(sheet);
             t.images[0]->invalidate();
         }},
        {"source rectangle",
         [](ChangeScene& t) {
             t.images[0]->setSourceRect(Rect{5, 2, 12, 9});
         },
         [](ChangeScene& t) {
             t.images[0]->invalidate();
             t.images[0]->setSourceRect(Rect{5, 2, 12, 9});
             t.images[0]->invalidate();
         }},
        {"into the target from outside", [](ChangeScene& t) { t.sprites[4]->setPosition(30, 15); },
         [](ChangeScene& t) { move(*t.sprites[4], 30, 15); }},
    };
    // The same scene changed with the explicit marks, step by step beside this one.
    ChangeScene marked;
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.alone(*this);
        c.marked(marked);
        ASSERT_TRUE(composeFrames());
        ASSERT_TRUE(marked.composeFrames());
        ASSERT_TRUE(nearPictures(canvas.getPixels(), wholePicture())) << "the change reached the picture";
        ASSERT_TRUE(samePictures(canvas.getPixels(), marked.canvas.getPixels(), kWidth));
    }
}

TEST_F(SpriteChange, SpritesAddedLaterAreKeptLikeTheOthers) {
    addFill(Rect{5, 5, 15, 15}, 3, Color::rgb(1, 2, 250));
    sprites.back()->show();
    sprites.back()->invalidate();
    ASSERT_TRUE(composeFrames());
    move(*sprites.back(), 30, 12);
    EXPECT_TRUE(composeFrames());
}

// Random changes of every kind over many frames, each frame compared with a
// full redraw; tall sprites over thin bands make the drawer give up its band
// index on the way, and that must not change a pixel either.
TEST(SpriteChangeRandom, EveryFrameMatchesAFullRedraw) {
    for (const uint32_t bandHeight : {1u, 3u, 8u}) {
        SCOPED_TRACE(::testing::Message() << "bands of " << bandHeight);
        std::mt19937 random(bandHeight);
        const auto between = [&](int32_t low, int32_t high) {
            return std::uniform_int_distribution<int32_t>(low, high)(random);
        };
        const auto manager = std::make_shared<SpriteManager>();
        const auto drawer = std::make_shared<SpriteDrawer>(kWidth, kHeight, bandHeight, manager);
        std::vector<std::shared_ptr<ISprite>> sprites;
        for (int32_t i = 0; i < 30; ++i) {
            std::shared_ptr<ISprite> sprite;
            if (i % 2 == 0) {
                const Rect rect{between(-10, kWidth), between(-10, kHeight), 0, 0};
                sprite = std::make_shared<FillRectSprite>(
                    manager, drawer, i,
                    Rect{rect.left, rect.top, rect.left + between(1, 20), rect.top + between(1, 3 * kHeight)},
                    between(-3, 3), Color::rgba(uint8_t(i * 40), uint8_t(i * 7), 90, uint8_t(between(0, 255))));
            } else {
                sprite =
                    std::make_shared<ImageSprite>(manager, drawer, i, between(-10, kWidth), between(-10, kHeight),
                                                  between(-3, 3), makeRandomImage(between(1, 15), between(1, 15), i));
            }
            manager->add(sprite);
            sprites.push_back(sprite);
        }
        drawer->setBackground(Color::gray(33));
        SpriteDrawer reference(kWidth, kHeight, bandHeight, manager);
        reference.setBackground(Color::gray(33));
        FrameCanvas canvas(*drawer, kJunk);
        FrameCanvas expected(reference, kJunk);
        drawer->invalidate(Rect{0, 0, kWidth, kHeight});
        composeBoth(*drawer, canvas, reference, expected);
        for (int32_t frame = 0; frame < 60; ++frame) {
            for (int32_t n = between(1, 6); n > 0; --n) {
                ISprite& sprite = *sprites[std::size_t(between(0, 29))];
                sprite.invalidate();
                switch (between(0, 6)) {
                    case 0: sprite.setPosition(between(-20, kWidth), between(-20, kHeight)); break;
                    case 1: sprite.show(); break;
                    case 2: sprite.hide(); break;
                    case 3:
                        sprite.setZOrder(between(-3, 3));
                        sprite.invalidateOrder();
                        break;
                    case 4: sprite.setOpacity(uint8_t(between(0, 255))); break;
                    case 5: sprite.setBlendMode(static_cast<BlendMode>(between(-1, 5))); break;
                    default:
                        if (auto* fill = dynamic_cast<FillRectSprite*>(&sprite)) {
                            fill->setColor(Color::rgb(uint8_t(between(0, 255)), 3, 4));
                        }
                }
                sprite.invalidate();
            }
            composeBoth(*drawer, canvas, reference, expected);
            ASSERT_TRUE(samePictures(canvas.getPixels(), expected.getPixels(), kWidth)) << "frame " << frame;
        }
    }
}

}  // namespace
}  // namespace tessary
