// Sprites taken off a running Screen from a frame callback while the render
// workers draw: the picture that remains equals a fresh composition of the
// sprites left, a removed sprite the caller still holds reaches nothing,
// and an id comes back as a new sprite.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <tessary/screen/Screen.h>
#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/ImageSprite.h>
#include <tessary/sprite/SpriteManager.h>
#include "platform/MemoryDeviceContext.h"
#include "tests/screen/ScreenTestSupport.h"

namespace tessary {
namespace {

using testing::PassCounter;

constexpr uint32_t kUntouched = 0x123456;
constexpr int32_t kWidth = 161;
constexpr int32_t kHeight = 97;
constexpr int32_t kSpriteCount = 12;
constexpr uint64_t kAnimatedPasses = 12;

// Sprite `id` where it rests: overlapping fills and translucent images over
// several bands, three to a z-order, so that equal z-orders overlap too.
std::shared_ptr<ISprite> createSprite(Screen& screen, int32_t id) {
    const int32_t x = (id * 37) % (kWidth - 30) - 5;
    const int32_t y = (id * 23) % (kHeight - 20) - 5;
    std::shared_ptr<ISprite> sprite;
    if (id % 2 == 0) {
        sprite = screen.createFillRectSprite(id, Rect{x, y, x + 30 + id, y + 20 + id}, id / 3,
                                             Color::rgba(uint8_t(40 * id), 200, uint8_t(255 - 20 * id), 180));
    } else {
        sprite = screen.createImageSprite(id, x, y, id / 3, testing::makePatternImage(27, 19, uint32_t(id)));
    }
    sprite->setOpacity(uint8_t(150 + 8 * id));
    sprite->setBlendMode(id % 5 == 1 ? BlendMode::Add : BlendMode::Normal);
    if (id != 5) sprite->show();
    return sprite;
}

void restAll(Screen& screen) {
    for (const SpriteEntry& entry : screen.getSpriteManager()->getEntries()) {
        entry.sprite->setPosition((entry.id * 37) % (kWidth - 30) - 5, (entry.id * 23) % (kHeight - 20) - 5);
    }
}

// The picture of a fresh Screen with these sprites, created in this order.
std::vector<uint32_t> freshPicture(const std::vector<int32_t>& ids) {
    MemoryDeviceContext dc(kWidth, kHeight, kUntouched, MemoryDeviceContext::Recording::CountOnly);
    PassCounter passes;
    Screen screen(dc, kWidth, kHeight, fixedWorkers(2));
    for (const int32_t id : ids) createSprite(screen, id);
    screen.invalidateAll();
    passes.attach(screen);
    screen.start();
    EXPECT_TRUE(passes.waitForPass(3));
    screen.stop();
    return dc.getPicture();
}

TEST(ScreenRemoval, WhatRemainsIsAFreshCompositionOfTheSpritesLeft) {
    MemoryDeviceContext dc(kWidth, kHeight, kUntouched, MemoryDeviceContext::Recording::CountOnly);
    PassCounter passes;
    Screen screen(dc, kWidth, kHeight, fixedWorkers(3));
    for (int32_t id = 0; id < kSpriteCount; ++id) createSprite(screen, id);
    screen.invalidateAll();
    std::shared_ptr<ISprite> held;
    std::vector<uint32_t> animated;
    std::vector<uint32_t> redrawn;
    passes.attach(screen, [&](Screen& calling, uint64_t pass) {
        if (pass <= kAnimatedPasses) {
            // Every pass moves everything, so every pass composes a frame
            // and this callback runs while the workers draw it.
            for (const SpriteEntry& entry : calling.getSpriteManager()->getEntries()) {
                entry.sprite->setPosition(entry.sprite->getX() + 3, entry.sprite->getY() + int32_t(pass % 3) - 1);
            }
        }
        switch (pass) {
            case 3:
                held = calling.getSpriteManager()->find(3);
                EXPECT_TRUE(calling.removeSprite(3));
                EXPECT_TRUE(calling.removeSprite(5)) << "a hidden sprite";
                EXPECT_FALSE(calling.removeSprite(5)) << "gone already";
                break;
            case 5: EXPECT_TRUE(calling.removeSprite(kSpriteCount - 1)) << "the last sprite"; break;
            case 7:
                EXPECT_TRUE(calling.removeSprite(7));
                createSprite(calling, 7);
                break;
            case 8:
                // The removed sprite the caller still holds belongs to no Screen.
                held->setPosition(0, 0);
                held->setOpacity(255);
                held->hide();
                held->show();
                held->setZOrder(99);
                held->invalidate();
                held->invalidateOrder();
                break;
            case kAnimatedPasses: restAll(calling); break;
            case kAnimatedPasses + 3:
                animated = dc.getPicture();
                calling.invalidateAll();
                break;
            case kAnimatedPasses + 5: redrawn = dc.getPicture(); break;
            default: break;
        }
    });
    screen.start();
    ASSERT_TRUE(passes.waitForPass(kAnimatedPasses + 5));
    screen.stop();
    EXPECT_EQ(held.use_count(), 1) << "the Screen let the removed sprite go";
    EXPECT_EQ(screen.getSpriteManager()->getEntries().size(), std::size_t(kSpriteCount - 3));
    ASSERT_EQ(animated.size(), std::size_t(kWidth) * kHeight);
    EXPECT_TRUE(animated == redrawn) << "incremental frames left stale pixels";
    // 7 came back last: among equal z-orders it is drawn after the others.
    EXPECT_TRUE(redrawn == freshPicture({0, 1, 2, 4, 6, 8, 9, 10, 7}));
}

TEST(ScreenRemoval, OnAStoppedScreenAndOfTheOnlySprite) {
    MemoryDeviceContext dc(40, 30, kUntouched);
    Screen screen(dc, 40, 30, fixedWorkers(2));
    auto sprite = screen.createFillRectSprite(1, Rect{5, 5, 20, 20}, 0, Color::rgb(255, 0, 0));
    sprite->show();
    screen.invalidateAll();
    screen.start();
    ASSERT_TRUE(testing::waitUntil([&] { return dc.getPixel(10, 10) == 0xFF0000u; }));
    screen.stop();
    EXPECT_TRUE(screen.removeSprite(1));
    EXPECT_EQ(screen.getSpriteManager()->getEntries().size(), 0u);
    sprite->setPosition(1, 1);
    EXPECT_EQ(screen.findSpriteAt(Point{2, 2}), nullptr);
    screen.start();
    EXPECT_TRUE(testing::waitUntil([&] { return dc.getPixel(10, 10) == 0u; })) << "the area is recomposed";
    screen.stop();
    EXPECT_EQ(sprite.use_count(), 1);
}

}  // namespace
}  // namespace tessary
