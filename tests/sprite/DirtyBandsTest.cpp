// The dirty rectangles alone: how a mark lands in the bands, and how the
// marks pass between the pending state and the open frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "sprite/DirtyBands.h"

namespace tessary {
namespace {

// The extremes of int32_t, used by the case that marks the whole plane. That case must still mark
// exactly the 60 bands of the target and nothing more.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// One scene on a fresh 800 × 600 target in bands of 10 rows. The marks are made in order, then the
// test checks whether anything is pending and what pending rectangle each listed band holds.
struct InvalidationCase {
    const char* name;
    std::vector<Rect> invalidated;
    bool dirty;
    std::vector<std::pair<uint32_t, Rect>> bands;  // every other band stays empty
};

// Bands first up to but not including end, each spanning the full 800 columns and its own 10 rows.
// For example, fullBands(0, 5) gives bands 0 to 4, covering rows 0 .. 50.
std::vector<std::pair<uint32_t, Rect>> fullBands(uint32_t first, uint32_t end) {
    std::vector<std::pair<uint32_t, Rect>> result;
    for (uint32_t i = first; i < end; ++i) {
        result.push_back({i, Rect{0, static_cast<int32_t>(i * 10), 800, static_cast<int32_t>(i * 10 + 10)}});
    }
    return result;
}

// Each mark is cut at band boundaries and united per band. In "three bands", rows 15 .. 35 become
// 15 .. 20 in band 1, 20 .. 30 in band 2 and 30 .. 35 in band 3, all with the same columns.
TEST(DirtyBandsInvalidate, MarksTheBoundingBoxOfWhatWasInvalidatedPerBand) {
    const InvalidationCase cases[] = {
        {"three bands",
         {{100, 15, 200, 35}},
         true,
         {{1, {100, 15, 200, 20}}, {2, {100, 20, 200, 30}}, {3, {100, 30, 200, 35}}}},
        {"two in one band", {{10, 2, 20, 4}, {30, 5, 40, 8}}, true, {{0, {10, 2, 40, 8}}}},
        {"growing across calls",
         {{10, 12, 20, 14}, {5, 15, 12, 25}},
         true,
         {{1, {5, 12, 20, 20}}, {2, {5, 20, 12, 25}}}},
        {"whole target", {{0, 0, 800, 600}}, true, fullBands(0, 60)},
        {"far beyond the target", {{kMin, kMin, kMax, kMax}}, true, fullBands(0, 60)},
        {"partly outside", {{-5, 595, 5, 700}}, true, {{59, {0, 595, 5, 600}}}},
        {"one pixel", {{799, 599, 800, 600}}, true, {{59, {799, 599, 800, 600}}}},
        {"wholly outside", {{900, 0, 1000, 50}, {-50, -50, -10, -10}}, false, {}},
        // An empty rectangle restricts nothing: the whole target is redrawn.
        {"zero width", {{5, 10, 5, 20}}, true, fullBands(0, 60)},
        {"all zero", {{0, 0, 0, 0}}, true, fullBands(0, 60)},
        // Touching a side edge leaves a zero-width visible part spanning bands
        // 0-4, which marks them wholly but is itself empty.
        {"touching the right edge", {{800, 0, 900, 50}}, false, fullBands(0, 5)},
        {"touching the left edge", {{-100, 0, 0, 50}}, false, fullBands(0, 5)},
        {"touching the bottom edge", {{0, 600, 100, 650}}, false, {}},
        {"touching the top edge", {{0, -50, 100, 0}}, false, {}},
        {"inverted", {{50, 0, 10, 10}, {0, 20, 10, 5}}, false, {}},
    };
    // Each case gets its own DirtyBands, so no mark carries over from an earlier case.
    for (const InvalidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 600 rows in bands of 10 make the 60 bands that the loops below walk.
        DirtyBands bands(BandLayout(800, 600, 10));
        for (const Rect& rect : c.invalidated) bands.invalidate(rect);
        EXPECT_EQ(bands.isPending(), c.dirty);
        // Bands a case does not list are expected to hold the default, empty Rect.
        std::vector<Rect> expected(60);
        for (const auto& [index, rect] : c.bands) expected[index] = rect;
        // All 60 bands are checked, so a stray mark in a band the case does not list also fails.
        for (uint32_t i = 0; i < 60; ++i) EXPECT_EQ(bands.getPendingRect(i), expected[i]) << "band " << i;
    }
}

// 40 x 20 pixels in bands of 4 rows.
class DirtyBandsFrame : public ::testing::Test {
protected:
    // Five bands, because 20 rows in bands of 4 rows give five.
    std::vector<Rect> pendingRects() const {
        std::vector<Rect> rects;
        for (uint32_t band = 0; band < 5; ++band) rects.push_back(bands.getPendingRect(band));
        return rects;
    }
    std::vector<Rect> frameRects() const {
        std::vector<Rect> rects;
        for (uint32_t band = 0; band < 5; ++band) rects.push_back(bands.getFrameRect(band));
        return rects;
    }

    DirtyBands bands{BandLayout(40, 20, 4)};
};

// {0, 0, 10, 6} is split at row 4 into bands 0 and 1 of the frame. The mark made after
// takeIntoFrame lands only in the pending state, in band 0.
TEST_F(DirtyBandsFrame, MarksMadeWhileAFrameIsOpenWaitForTheNextOne) {
    bands.invalidate(Rect{0, 0, 10, 6});
    bands.takeIntoFrame();
    bands.invalidate(Rect{30, 2, 40, 3});
    EXPECT_TRUE(bands.frameDraws());
    EXPECT_EQ(frameRects(), (std::vector<Rect>{{0, 0, 10, 4}, {0, 4, 10, 6}, {}, {}, {}}));
    EXPECT_TRUE(bands.isPending());
    EXPECT_EQ(pendingRects(), (std::vector<Rect>{{30, 2, 40, 3}, {}, {}, {}, {}}));

    // Closing the frame empties every frame rectangle but leaves the pending marks alone.
    bands.clearFrame();
    EXPECT_FALSE(bands.frameDraws());
    EXPECT_EQ(frameRects(), std::vector<Rect>(5));
    EXPECT_EQ(pendingRects(), (std::vector<Rect>{{30, 2, 40, 3}, {}, {}, {}, {}})) << "kept by the close";
}

// Folding back unites each frame band into the matching pending band. In band 0, {0, 0, 10, 4}
// united with {30, 2, 40, 3} gives {0, 0, 40, 4}.
TEST_F(DirtyBandsFrame, AFrameFoldedBackJoinsThePendingMarks) {
    bands.invalidate(Rect{0, 0, 10, 6});
    bands.takeIntoFrame();
    // Taking the marks into the frame leaves nothing pending.
    EXPECT_FALSE(bands.isPending());
    bands.invalidate(Rect{30, 2, 40, 3});
    bands.foldFrameBack();
    EXPECT_FALSE(bands.frameDraws());
    EXPECT_EQ(frameRects(), std::vector<Rect>(5));
    EXPECT_TRUE(bands.isPending());
    EXPECT_EQ(pendingRects(), (std::vector<Rect>{{0, 0, 40, 4}, {0, 4, 10, 6}, {}, {}, {}}));
}

TEST_F(DirtyBandsFrame, FoldingBackAFrameWithoutMarksMakesNothingPending) {
    // Touching the left edge marks band 0 wholly but leaves nothing pending.
    bands.invalidate(Rect{-5, 0, 0, 3});
    // No frame was taken, so the fold adds nothing. Band 0 keeps its full-width rectangle, yet
    // isPending stays false, as in the edge cases of the table.
    bands.foldFrameBack();
    EXPECT_FALSE(bands.isPending());
    EXPECT_EQ(pendingRects(), (std::vector<Rect>{{0, 0, 40, 4}, {}, {}, {}, {}}));
}

// An empty operand, including a zero-width one such as {3, 3, 3, 8}, does not stretch the box.
// Without that rule, left would drop to 3.
TEST(DirtyBandsUnite, IsTheBoundingBoxAndAnEmptyOperandAddsNothing) {
    EXPECT_EQ(unite(Rect{0, 0, 2, 2}, Rect{5, 1, 6, 9}), (Rect{0, 0, 6, 9}));
    EXPECT_EQ(unite(Rect{}, Rect{5, 1, 6, 9}), (Rect{5, 1, 6, 9}));
    EXPECT_EQ(unite(Rect{5, 1, 6, 9}, Rect{3, 3, 3, 8}), (Rect{5, 1, 6, 9})) << "zero width is empty";
}

}  // namespace
}  // namespace tessary
