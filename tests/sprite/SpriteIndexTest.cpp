// Small sprites moving over a target many column tiles wide, as in a scene of
// thousands of sprites: a dirty rectangle inside one tile, one across two
// tiles and one across many each find their commands in a different list
// (a tile's, two tiles' merged, the band's), and the lists are brought up to
// date one sprite at a time or rebuilt when many sprites changed, at once or
// in a next frame prepared while the open one is drawn. Every frame must
// draw the commands its sprites give when it opens, and every band of it
// must show what those commands give when drawn in order over the same dirty
// rectangle, and must leave the rest of the band image alone.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <tessary/pixel/Image.h>
#include <tessary/pixel/MemoryHelper.h>
#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/ImageSprite.h>
#include <tessary/sprite/SpriteDrawer.h>
#include <tessary/sprite/SpriteManager.h>
#include "tests/sprite/SpriteTestSupport.h"

namespace tessary {
namespace {

using testing::drawEveryCommand;
using testing::makeRandomImage;

constexpr int32_t kWidth = 700;
constexpr int32_t kHeight = 40;
constexpr uint32_t kBandHeight = 4;
constexpr int32_t kSpriteCount = 400;

std::shared_ptr<Image> makeBandImage(int32_t width) {
    const std::size_t pitch = std::size_t(width) * 4;
    return std::make_shared<Image>(width, static_cast<int32_t>(kBandHeight), static_cast<int32_t>(pitch),
                                   MemoryHelper::allocate(pitch * kBandHeight));
}

// Band `band` of the drawer's open frame, drawn by the drawer and by
// drawEveryCommand into band images holding the same junk, compared whole.
::testing::AssertionResult drawsLikeEveryCommand(const SpriteDrawer& drawer, uint32_t band,
                                                 const std::vector<DrawCommand>& commands, IImage& actual,
                                                 IImage& expected) {
    const Rect dirty = drawer.getBandDirtyRect(band);
    const int32_t width = actual.getWidth();
    const std::size_t bytes = std::size_t(actual.getPitch()) * kBandHeight;
    for (IImage* image : {&actual, &expected}) {
        ImageWriteLock pixels(*image);
        std::memset(pixels.pixels(), 0x5A, bytes);
    }
    drawer.drawBand(band, actual);
    drawEveryCommand(commands, dirty, static_cast<int32_t>(band * kBandHeight), expected);
    const ImageReadLock actualPixels(actual);
    const ImageReadLock expectedPixels(expected);
    for (std::size_t i = 0; i < bytes; ++i) {
        if (actualPixels.pixels()[i] == expectedPixels.pixels()[i]) continue;
        return ::testing::AssertionFailure()
               << "band " << band << ", dirty {" << dirty.left << ", " << dirty.top << ", " << dirty.right << ", "
               << dirty.bottom << "}, pixel (" << i / 4 % std::size_t(width) << ", "
               << band * kBandHeight + i / 4 / std::size_t(width) << ") byte " << i % 4 << ": "
               << int(actualPixels.pixels()[i]) << " instead of " << int(expectedPixels.pixels()[i]);
    }
    return ::testing::AssertionSuccess();
}

class SpriteIndex : public ::testing::Test {
protected:
    SpriteIndex() {
        auto background = std::make_shared<FillRectSprite>(manager_, drawer_, -1, Rect{0, 0, kWidth, kHeight}, 0,
                                                           Color::rgb(250, 250, 250));
        background->show();
        manager_->add(background);
        const std::shared_ptr<Image> images[] = {makeRandomImage(8, 8, 1), makeRandomImage(5, 5, 2),
                                                 makeRandomImage(70, 70, 3)};
        for (int32_t i = 0; i < kSpriteCount; ++i) {
            // Mostly small; every 50th wider than a tile.
            const std::shared_ptr<Image>& image = i % 50 == 0 ? images[2] : images[i % 2];
            auto sprite = std::make_shared<ImageSprite>(manager_, drawer_, i, between(-10, kWidth),
                                                        between(-10, kHeight), 1 + i % 5, image);
            sprite->setBlendMode(i % 3 == 0 ? BlendMode::Add : BlendMode::Normal);
            sprite->setOpacity(static_cast<uint8_t>(between(40, 255)));
            sprite->show();
            manager_->add(sprite);
            sprites_.push_back(std::move(sprite));
        }
        drawer_->invalidate(Rect{0, 0, kWidth, kHeight});
        EXPECT_TRUE(composeAndCompare());
    }

    int32_t between(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random_); }

    void moveSome(int32_t count, int32_t reach) {
        for (int32_t n = 0; n < count; ++n) {
            ImageSprite& sprite = *sprites_[std::size_t(between(0, kSpriteCount - 1))];
            if (between(0, 9) == 0) {
                sprite.hide();
            } else {
                sprite.show();
                sprite.setPosition(sprite.getX() + between(-reach, reach), sprite.getY() + between(-reach, reach));
            }
        }
    }

    // One frame: its commands must be those of the visible sprites in drawing
    // order, and every dirty band drawn by the drawer and by drawEveryCommand
    // into band images holding the same junk, compared whole. Half way
    // through the bands, `whileOpen` runs, as the frame callbacks run while
    // the workers draw; the bands after it must not see what it changes.
    ::testing::AssertionResult composeAndCompare(const std::function<void()>& whileOpen = {}) {
        drawer_->beginFrame();
        const std::vector<DrawCommand> commands = drawer_->getCommands();
        // A frame with nothing to redraw takes no commands.
        const std::vector<DrawCommand> sprites = drawer_->isDirty() ? visibleSpriteCommands() : commands;
        if (commands.size() != sprites.size()) {
            drawer_->endFrame();
            return ::testing::AssertionFailure() << commands.size() << " commands for " << sprites.size() << " sprites";
        }
        for (std::size_t k = 0; k < commands.size(); ++k) {
            if (sameCommand(commands[k], sprites[k])) continue;
            drawer_->endFrame();
            return ::testing::AssertionFailure() << "command " << k << " is not its sprite's";
        }
        for (uint32_t band = 0; band < drawer_->getBandCount(); ++band) {
            if (band == drawer_->getBandCount() / 2 && whileOpen) whileOpen();
            if (isEmpty(drawer_->getBandDirtyRect(band))) continue;
            ::testing::AssertionResult same = drawsLikeEveryCommand(*drawer_, band, commands, *actual_, *expected_);
            if (same) continue;
            drawer_->endFrame();
            return same;
        }
        drawer_->endFrame();
        return ::testing::AssertionSuccess();
    }

    std::vector<DrawCommand> visibleSpriteCommands() const {
        std::vector<DrawCommand> commands;
        for (const SpriteEntry& entry : manager_->getEntries()) {
            if (entry.sprite->isVisible()) commands.push_back(entry.sprite->getDrawCommand());
        }
        return commands;
    }

    static bool sameCommand(const DrawCommand& a, const DrawCommand& b) {
        return a.kind == b.kind && a.blendMode == b.blendMode && a.opacity == b.opacity && a.rect == b.rect &&
               a.color.kind == b.color.kind &&
               std::memcmp(a.color.components, b.color.components, sizeof a.color.components) == 0 &&
               a.sourceOrigin == b.sourceOrigin && a.image == b.image;
    }

    std::mt19937 random_{77};
    std::shared_ptr<SpriteManager> manager_ = std::make_shared<SpriteManager>();
    std::shared_ptr<SpriteDrawer> drawer_ = std::make_shared<SpriteDrawer>(kWidth, kHeight, kBandHeight, manager_);
    std::vector<std::shared_ptr<ImageSprite>> sprites_;
    std::shared_ptr<Image> actual_ = makeBandImage(kWidth);
    std::shared_ptr<Image> expected_ = makeBandImage(kWidth);
};

TEST_F(SpriteIndex, FewSpritesStepping) {
    // Steps of a pixel or two leave small dirty rectangles, within one tile
    // or across two.
    for (int32_t frame = 0; frame < 80; ++frame) {
        moveSome(between(1, 4), 2);
        ASSERT_TRUE(composeAndCompare()) << "frame " << frame;
    }
}

TEST_F(SpriteIndex, FewSpritesJumpingFar) {
    // Jumps across the target: sprites leave and enter bands and tiles, and
    // the dirty rectangles of two sprites in one band span many tiles.
    for (int32_t frame = 0; frame < 80; ++frame) {
        moveSome(between(1, 4), kWidth);
        ASSERT_TRUE(composeAndCompare()) << "frame " << frame;
    }
}

TEST_F(SpriteIndex, ManySpritesMovingAtOnce) {
    // Enough changes in one pass that the lists are rebuilt in one sweep,
    // alternating with passes of few changes that move single entries.
    for (int32_t frame = 0; frame < 30; ++frame) {
        moveSome(frame % 2 == 0 ? kSpriteCount / 2 : 3, 12);
        ASSERT_TRUE(composeAndCompare()) << "frame " << frame;
    }
}

TEST_F(SpriteIndex, NextFramePreparedWhileTheOpenOneIsDrawn) {
    // As the frame loop does beside its workers: sprites change while the
    // frame is drawn, the next frame is prepared, and more may change before
    // it opens: a few steps, a new drawing order, a new sprite.
    std::vector<std::shared_ptr<ImageSprite>> added;
    for (int32_t frame = 0; frame < 40; ++frame) {
        ASSERT_TRUE(composeAndCompare([&] {
            // Every fourth pass changes too few sprites to be worth preparing.
            moveSome(frame % 4 == 3 ? 3 : kSpriteCount / 2, 12);
            drawer_->prepareNextFrame();
            switch (frame % 4) {
                case 0: moveSome(3, 12); break;
                case 1: {
                    ImageSprite& sprite = *sprites_[std::size_t(between(0, kSpriteCount - 1))];
                    sprite.setZOrder(between(0, 6));
                    break;
                }
                case 2: {
                    auto sprite = std::make_shared<ImageSprite>(manager_, drawer_, 1000 + frame, between(0, kWidth),
                                                                between(0, kHeight), 3, makeRandomImage(6, 6, 9));
                    sprite->show();
                    manager_->add(sprite);
                    added.push_back(std::move(sprite));
                    break;
                }
                default: break;
            }
        })) << "frame "
            << frame;
    }
}

TEST_F(SpriteIndex, SmallInvalidationsOverStillSprites) {
    // Nothing moves: dirty rectangles of every width over the kept lists.
    for (int32_t frame = 0; frame < 60; ++frame) {
        const int32_t left = between(-5, kWidth);
        const int32_t top = between(-5, kHeight);
        drawer_->invalidate(Rect{left, top, left + between(1, frame % 3 == 0 ? kWidth : 70), top + between(1, 9)});
        ASSERT_TRUE(composeAndCompare()) << "frame " << frame;
    }
}

// Beyond 65535 columns the drawer keeps no index and walks every command;
// sprites near the far right edge and moving there must still be drawn.
TEST(SpriteIndexWideTarget, BeyondTheIndexedWidthEveryCommandIsWalked) {
    constexpr int32_t kWide = 70000;
    constexpr int32_t kRows = 8;
    const auto manager = std::make_shared<SpriteManager>();
    const auto drawer = std::make_shared<SpriteDrawer>(kWide, kRows, kBandHeight, manager);
    std::vector<std::shared_ptr<ImageSprite>> sprites;
    for (int32_t i = 0; i < 12; ++i) {
        auto sprite = std::make_shared<ImageSprite>(manager, drawer, i, kWide - 70 + 9 * i - 50 * (i % 2), i % 6, i,
                                                    makeRandomImage(9, 9, uint32_t(i)));
        sprite->setOpacity(200);
        sprite->show();
        manager->add(sprite);
        sprites.push_back(sprite);
    }
    const std::shared_ptr<Image> actual = makeBandImage(kWide);
    const std::shared_ptr<Image> expected = makeBandImage(kWide);
    drawer->invalidate(Rect{0, 0, kWide, kRows});
    for (int32_t frame = 0; frame < 4; ++frame) {
        drawer->beginFrame();
        const std::vector<DrawCommand> commands = drawer->getCommands();
        for (uint32_t band = 0; band < drawer->getBandCount(); ++band) {
            if (isEmpty(drawer->getBandDirtyRect(band))) continue;
            ASSERT_TRUE(drawsLikeEveryCommand(*drawer, band, commands, *actual, *expected)) << "frame " << frame;
        }
        drawer->endFrame();
        for (const auto& sprite : sprites) {
            sprite->setPosition(sprite->getX() + 3, sprite->getY() + (frame % 2 == 0 ? 1 : -1));
        }
    }
}

}  // namespace
}  // namespace tessary
