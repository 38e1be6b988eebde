// The drawer's band geometry, dirty-rectangle bookkeeping and frame snapshot.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <tessary/pixel/Image.h>
#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/ImageSprite.h>
#include <tessary/sprite/SpriteDrawer.h>
#include <tessary/sprite/SpriteManager.h>

namespace tessary {
namespace {

// kMax is the largest int32 value; kMaxExtent is the same value as an unsigned extent. The
// rejection test below expects a width of kMaxExtent + 1 to throw, so kMaxExtent is the widest and
// tallest target the drawer accepts.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr uint32_t kMaxExtent = static_cast<uint32_t>(kMax);

// What the screen asks for: one band image holds at most 32 KiB.
uint32_t screenBandHeight(uint32_t width) { return 32768 / (width * 4); }

TEST(SpriteDrawerGeometry, BandsCoverTheTargetExactly) {
    struct Case {
        uint32_t width, height, requested;
        uint32_t bandHeight, bandCount;
        // This is the dirty rectangle the last band holds after an invalidation larger than the
        // target. It spans the full width and only the rows of that band, so it ends at the
        // target's height, not at a whole band.
        Rect lastBand;  // what invalidating everything marks in the last band
    };
    // Worked example: 800 wide asks for 32768 / 3200 = 10 rows, giving 600 / 10 = 60 bands. A
    // height of 605 gives 61 bands, because the last band keeps only rows 600 to 605. A request
    // taller than the target is cut to the height: 100 x 50 asks for 81 rows and gets one band of
    // 50.
    const Case cases[] = {
        {800, 600, screenBandHeight(800), 10, 60, {0, 590, 800, 600}},
        {1000, 600, screenBandHeight(1000), 8, 75, {0, 592, 1000, 600}},
        {100, 50, screenBandHeight(100), 50, 1, {0, 0, 100, 50}},
        {800, 605, 10, 10, 61, {0, 600, 800, 605}},
        {800, 620, 10, 10, 62, {0, 610, 800, 620}},
        {1, 1, 1, 1, 1, {0, 0, 1, 1}},
        // Wider than 8192: the screen asks for 0 rows and gets bands of one.
        {9000, 600, screenBandHeight(9000), 1, 600, {0, 599, 9000, 600}},
        {5, 7, 0, 1, 7, {0, 6, 5, 7}},
        // Neither the count nor the end of the last band may wrap.
        {kMaxExtent, kMaxExtent, UINT32_MAX, kMaxExtent, 1, {0, 0, kMax, kMax}},
        {1, kMaxExtent, 1u << 30, 1u << 30, 2, {0, 1 << 30, 1, kMax}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " asking for " << c.requested);
        // The empty last argument gives the drawer no manager; the geometry must not depend on
        // one.
        SpriteDrawer drawer(c.width, c.height, c.requested, {});
        EXPECT_EQ(drawer.getWidth(), c.width);
        EXPECT_EQ(drawer.getHeight(), c.height);
        EXPECT_EQ(drawer.getBandHeight(), c.bandHeight);
        ASSERT_EQ(drawer.getBandCount(), c.bandCount);
        EXPECT_FALSE(drawer.isDirty());
        for (uint32_t i = 0; i < c.bandCount; ++i) EXPECT_EQ(drawer.getBandDirtyRect(i), Rect{});
        // The rectangle reaches kMax on both axes, so each band's mark must come back clipped to
        // the target's width and height.
        drawer.invalidate(Rect{0, 0, kMax, kMax});
        EXPECT_EQ(drawer.getBandDirtyRect(c.bandCount - 1), c.lastBand);
    }
}

// Each size has a zero extent or an extent above kMaxExtent, and each must throw invalid_argument
// rather than build a drawer.
TEST(SpriteDrawerGeometry, RejectsTargetsWithoutPixelsOrBeyondInt32) {
    const std::pair<uint32_t, uint32_t> sizes[] = {
        {0, 600},
        {800, 0},
        {0, 0},
        {kMaxExtent + 1, 600},
        {800, UINT32_MAX},
        // What an int32 of -1 becomes on its way in.
        {static_cast<uint32_t>(-1), 600},
    };
    for (const auto& [width, height] : sizes) {
        EXPECT_THROW(SpriteDrawer(width, height, 10, {}), std::invalid_argument) << width << " x " << height;
    }
}

// 600 rows in bands of 10 give 60 bands, so 60 is the first index past the end. UINT32_MAX is
// rejected too.
TEST(SpriteDrawerGeometry, BandIndicesBeyondTheCountAreRejected) {
    SpriteDrawer drawer(800, 600, 10, {});
    // The band image has the right size for one band, so the throw must come from the index alone.
    Image band(800, 10, PixelFormat::Bgrx32);
    EXPECT_THROW(drawer.getBandDirtyRect(60), std::out_of_range);
    EXPECT_THROW(drawer.drawBand(60, band), std::out_of_range);
    EXPECT_THROW(drawer.drawBand(UINT32_MAX, band), std::out_of_range);
}

// A drawer over a manager, with helpers to add shown sprites.
class SpriteDrawerFrame : public ::testing::Test {
protected:
    // Each fill covers the same 10 x 10 square, and its gray level is its id. This lets
    // snapshotLevels name sprites by colour, so ids here stay below 256.
    std::shared_ptr<FillRectSprite> addFill(int32_t id, int32_t zOrder, bool visible = true) {
        auto sprite = std::make_shared<FillRectSprite>(manager, drawer, id, Rect{0, 0, 10, 10}, zOrder,
                                                       Color::gray(static_cast<uint8_t>(id)));
        manager->add(sprite);
        if (visible) sprite->show();
        return sprite;
    }

    // Reads component 0 of each command's colour in snapshot order, which yields the ids of the
    // sprites the frame will draw.
    std::vector<uint8_t> snapshotLevels() const {
        std::vector<uint8_t> levels;
        for (const DrawCommand& command : drawer->getCommands()) levels.push_back(command.color.components[0]);
        return levels;
    }

    // Members are initialised in declaration order, and the drawer's initialiser uses manager, so
    // manager must stay declared first.
    std::shared_ptr<SpriteManager> manager = std::make_shared<SpriteManager>();
    // 800 x 600 in bands of 10 rows gives 60 bands.
    std::shared_ptr<SpriteDrawer> drawer = std::make_shared<SpriteDrawer>(800, 600, 10, manager);
};

// The sprites were added out of z order (5, then 1). With no invalidation, beginFrame takes no
// snapshot and leaves the manager unsorted.
TEST_F(SpriteDrawerFrame, CleanDrawerTakesNoSnapshotAndDoesNotSort) {
    addFill(1, 5);
    addFill(2, 1);
    drawer->beginFrame();
    EXPECT_TRUE(drawer->getCommands().empty());
    EXPECT_TRUE(manager->isUnsorted());
}

// Sorted by z order the visible sprites are -1, 3, 4, 5, which gives ids 1, 3, 7, 5. A
// single-pixel invalidation is enough to make the frame dirty.
TEST_F(SpriteDrawerFrame, SnapshotHoldsVisibleSpritesInSortedOrder) {
    addFill(5, 5);
    addFill(1, -1);
    addFill(3, 3);
    addFill(9, 0, false);
    const auto transparent = addFill(7, 4);
    transparent->setOpacity(0);
    drawer->invalidate(Rect{0, 0, 1, 1});
    drawer->beginFrame();
    EXPECT_EQ(snapshotLevels(), (std::vector<uint8_t>{1, 3, 7, 5})) << "hidden 9 left out, opacity 0 kept";
    EXPECT_FALSE(manager->isUnsorted());
}

// endFrame must clear the dirty flag, the commands and every band mark. A new one-pixel
// invalidation then makes beginFrame snapshot all 20 sprites again.
TEST_F(SpriteDrawerFrame, EndFrameClosesTheFrameAndKeepsTheCommandsForTheNext) {
    for (int32_t i = 0; i < 20; ++i) addFill(i, i);
    drawer->invalidate(Rect{0, 0, 800, 600});
    drawer->beginFrame();
    ASSERT_EQ(drawer->getCommands().size(), 20u);
    drawer->endFrame();
    EXPECT_FALSE(drawer->isDirty());
    EXPECT_TRUE(drawer->getCommands().empty());
    for (uint32_t i = 0; i < drawer->getBandCount(); ++i) EXPECT_EQ(drawer->getBandDirtyRect(i), Rect{});
    drawer->invalidate(Rect{0, 0, 1, 1});
    drawer->beginFrame();
    EXPECT_EQ(drawer->getCommands().size(), 20u);
}

// Id 2 has z order 2, so it is expected between ids 1 and 3 rather than appended at the end.
TEST_F(SpriteDrawerFrame, SpritesAddedBetweenFramesAppearInSortedPosition) {
    addFill(1, 1);
    addFill(3, 3);
    drawer->invalidate(Rect{0, 0, 1, 1});
    drawer->beginFrame();
    drawer->endFrame();
    addFill(2, 2);
    drawer->invalidate(Rect{0, 0, 1, 1});
    drawer->beginFrame();
    EXPECT_EQ(snapshotLevels(), (std::vector<uint8_t>{1, 2, 3}));
}

// Setting z order 3 alone keeps the old order. Only after invalidateOrder does the next snapshot
// put id 2 (z 2) before id 1 (z 3).
TEST_F(SpriteDrawerFrame, ZOrderChangeWithoutInvalidateOrderKeepsTheOldOrder) {
    const auto first = addFill(1, 1);
    addFill(2, 2);
    drawer->invalidate(Rect{0, 0, 1, 1});
    drawer->beginFrame();
    drawer->endFrame();
    first->setZOrder(3);
    drawer->invalidate(Rect{0, 0, 1, 1});
    drawer->beginFrame();
    EXPECT_EQ(snapshotLevels(), (std::vector<uint8_t>{1, 2}));
    drawer->endFrame();
    first->invalidateOrder();
    drawer->invalidate(Rect{0, 0, 1, 1});
    drawer->beginFrame();
    EXPECT_EQ(snapshotLevels(), (std::vector<uint8_t>{2, 1}));
}

// A second beginFrame must replace the snapshot, not add to it.
TEST_F(SpriteDrawerFrame, RepeatedBeginFrameDoesNotDuplicateCommands) {
    addFill(1, 1);
    drawer->invalidate(Rect{0, 0, 1, 1});
    drawer->beginFrame();
    drawer->beginFrame();
    EXPECT_EQ(drawer->getCommands().size(), 1u);
}

// After the fixture drops its pointer, the test expects beginFrame to find no manager and take an
// empty snapshot. endFrame must still leave the drawer clean.
TEST_F(SpriteDrawerFrame, WithoutAManagerTheSnapshotIsEmpty) {
    addFill(1, 1);
    drawer->invalidate(Rect{0, 0, 1, 1});
    manager.reset();
    EXPECT_NO_THROW(drawer->beginFrame());
    EXPECT_TRUE(drawer->getCommands().empty());
    drawer->endFrame();
    EXPECT_FALSE(drawer->isDirty());
}

// The rectangle lies wholly right of the 800-wide target. It still leaves a mark in band 1, but
// the drawer stays clean, so no snapshot is taken.
TEST_F(SpriteDrawerFrame, SideEdgeMarksWaitForARealInvalidation) {
    addFill(1, 1);
    drawer->invalidate(Rect{800, 0, 900, 20});
    drawer->beginFrame();
    EXPECT_TRUE(drawer->getCommands().empty());
    drawer->endFrame();
    EXPECT_EQ(drawer->getBandDirtyRect(1), (Rect{0, 10, 800, 20})) << "a clean drawer's endFrame clears nothing";
    // Row 100 falls in band 10 and makes the drawer dirty. The endFrame that closes this frame
    // also clears band 1's old mark.
    drawer->invalidate(Rect{0, 100, 1, 101});
    drawer->beginFrame();
    EXPECT_EQ(drawer->getCommands().size(), 1u);
    drawer->endFrame();
    EXPECT_EQ(drawer->getBandDirtyRect(1), Rect{});
}

}  // namespace
}  // namespace tessary
