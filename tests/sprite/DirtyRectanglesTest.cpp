// The dirty bands alone: how a band's set of rectangles takes new marks in
// the Rectangles mode, at the edges of its joining rule and of its cap, and
// how marks survive a change of mode and a frame that goes back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "sprite/DirtyBands.h"

namespace tessary {
namespace {

// Band 0 is rows 0 .. 10 of an 800 × 600 target; the slack there is
// kSlackColumns × 10 pixels.
constexpr uint32_t kBandHeight = 10;
constexpr int64_t kSlack = RectJoining::kSlackColumns * kBandHeight;

DirtyBands makeRectangleBands(uint32_t width = 800, uint32_t height = 600) {
    DirtyBands bands(BandLayout(width, height, kBandHeight));
    bands.setMode(DamageMode::Rectangles);
    return bands;
}

constexpr Rect box(int32_t left, int32_t top, int32_t right, int32_t bottom) { return Rect{left, top, right, bottom}; }

std::vector<Rect> sorted(std::vector<Rect> rects) {
    std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) {
        return std::tie(a.top, a.left, a.bottom, a.right) < std::tie(b.top, b.left, b.bottom, b.right);
    });
    return rects;
}

std::vector<Rect> pendingRects(const DirtyBands& bands, uint32_t band) {
    const BandRects rects = bands.getPendingRects(band);
    return sorted(std::vector<Rect>(rects.begin(), rects.end()));
}

struct JoinCase {
    const char* name;
    Rect a;
    Rect b;
    bool joined;
};

class RectJoiningTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(RectJoiningTest, TwoMarksInOneBandAreJoinedOrKeptApart) {
    const JoinCase& c = GetParam();
    DirtyBands bands = makeRectangleBands();
    bands.invalidate(c.a);
    bands.invalidate(c.b);
    const std::vector<Rect> expected = c.joined ? std::vector<Rect>{unite(c.a, c.b)} : sorted({c.a, c.b});
    EXPECT_EQ(expected, pendingRects(bands, 0));
    EXPECT_EQ(unite(c.a, c.b), bands.getPendingRect(0));
}

// Widths chosen so that the waste of the bounding box is the slack exactly,
// or one column of the band more.
constexpr int32_t kGapAtSlack = static_cast<int32_t>(kSlack / kBandHeight);

INSTANTIATE_TEST_SUITE_P(
    Edges, RectJoiningTest,
    ::testing::Values(JoinCase{"Overlapping", {10, 0, 50, 10}, {40, 0, 90, 10}, true},
                      JoinCase{"OverlappingInOnePixelOnly", {0, 0, 100, 10}, {99, 9, 700, 10}, true},
                      JoinCase{"TouchingSideBySide", {10, 0, 50, 10}, {50, 0, 90, 10}, true},
                      JoinCase{"TouchingAtACorner", {0, 0, 10, 5}, {10, 5, 20, 10}, true},
                      JoinCase{"GapOfTheSlack", {0, 0, 10, 10}, {10 + kGapAtSlack, 0, 20 + kGapAtSlack, 10}, true},
                      JoinCase{"GapPastTheSlack", {0, 0, 10, 10}, {11 + kGapAtSlack, 0, 21 + kGapAtSlack, 10}, false},
                      JoinCase{"FarApartOnDifferentRows", {0, 0, 100, 1}, {500, 9, 600, 10}, false}),
    [](const ::testing::TestParamInfo<JoinCase>& joinCase) { return std::string(joinCase.param.name); });

// Marks 10 columns wide and 6 rows high this far apart (left to left) are
// never joined: their gap wastes more than the slack on every row.
constexpr int32_t kApart = static_cast<int32_t>(kSlack) + 10;
// A target wide enough for one more such mark than a band keeps.
constexpr uint32_t kWideTarget = (RectJoining::kMaxRects + 1) * kApart;

void markFarApart(DirtyBands& bands, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        const auto left = static_cast<int32_t>(k) * kApart;
        bands.invalidate(box(left, 2, left + 10, 8));
    }
}

TEST(RectJoiningCapTest, ABandKeepsUpToTheCapOfRectanglesApart) {
    DirtyBands bands = makeRectangleBands(kWideTarget);
    markFarApart(bands, RectJoining::kMaxRects);
    EXPECT_EQ(RectJoining::kMaxRects, pendingRects(bands, 0).size());
}

TEST(RectJoiningCapTest, OneMoreTurnsTheBandIntoItsBoundingBox) {
    DirtyBands bands = makeRectangleBands(kWideTarget);
    markFarApart(bands, RectJoining::kMaxRects);
    constexpr int32_t kNinth = RectJoining::kMaxRects * kApart;
    bands.invalidate(box(kNinth, 0, kNinth + 5, 1));
    EXPECT_EQ(std::vector<Rect>({box(0, 0, kNinth + 5, 8)}), pendingRects(bands, 0));
    // Until a frame takes it, every later mark joins the box, wherever it lies.
    constexpr auto kRight = static_cast<int32_t>(kWideTarget);
    bands.invalidate(box(kRight - 4, 9, kRight, 10));
    EXPECT_EQ(std::vector<Rect>({box(0, 0, kRight, 10)}), pendingRects(bands, 0));
    bands.takeIntoFrame();
    bands.clearFrame();
    markFarApart(bands, 2);
    EXPECT_EQ(2u, pendingRects(bands, 0).size()) << "the next frame's marks are kept apart again";
}

TEST(RectJoiningCapTest, ABandMarkedTwiceTheCapInOneFrameBecomesItsBoundingBox) {
    constexpr uint32_t kCrowded = 2 * RectJoining::kMaxRects;
    DirtyBands bands = makeRectangleBands(kWideTarget);
    for (uint32_t k = 0; k + 2 < kCrowded; ++k) bands.invalidate(box(0, 0, 10, 10));
    bands.invalidate(box(2 * kApart, 0, 2 * kApart + 10, 10));
    EXPECT_EQ(2u, pendingRects(bands, 0).size());
    bands.invalidate(box(kApart, 0, kApart + 10, 10));
    EXPECT_EQ(std::vector<Rect>({box(0, 0, 2 * kApart + 10, 10)}), pendingRects(bands, 0));
    EXPECT_EQ(std::vector<Rect>{}, pendingRects(bands, 1)) << "other bands count their own marks";
}

TEST(RectJoiningCapTest, AMarkThatBridgesTwoRectanglesJoinsThemAll) {
    DirtyBands bands = makeRectangleBands(kWideTarget);
    bands.invalidate(box(0, 0, 10, 10));
    bands.invalidate(box(kApart, 0, kApart + 10, 10));
    bands.invalidate(box(2 * kApart, 0, 2 * kApart + 10, 10));
    bands.invalidate(box(5, 3, kApart + 5, 4));
    EXPECT_EQ(sorted({box(0, 0, kApart + 10, 10), box(2 * kApart, 0, 2 * kApart + 10, 10)}), pendingRects(bands, 0));
}

// Random marks over a small target: after each, every band's rectangles are
// disjoint, inside the band, at most the cap, bound by the band's box, and
// hold every pixel marked so far.
TEST(RectJoiningInvariantTest, RandomMarksKeepTheSetsDisjointInsideTheirBandsAndComplete) {
    constexpr int32_t kWidth = 300;
    constexpr int32_t kHeight = 40;
    DirtyBands bands = makeRectangleBands(kWidth, kHeight);
    std::vector<bool> marked(std::size_t(kWidth) * kHeight, false);
    std::mt19937 random(11);
    for (int step = 0; step < 400; ++step) {
        // A frame now and then, so that the bands are seldom crowded.
        if (step % 12 == 0) {
            bands.takeIntoFrame();
            bands.clearFrame();
            std::fill(marked.begin(), marked.end(), false);
        }
        const int32_t left = static_cast<int32_t>(random() % (kWidth + 20)) - 10;
        const int32_t top = static_cast<int32_t>(random() % (kHeight + 20)) - 10;
        const Rect mark{left, top, left + 1 + static_cast<int32_t>(random() % 40),
                        top + 1 + static_cast<int32_t>(random() % 12)};
        // Every other step marks a move: the mark and itself a few pixels away.
        const int32_t dx = static_cast<int32_t>(random() % 9) - 4;
        const int32_t dy = static_cast<int32_t>(random() % 9) - 4;
        const Rect moved{mark.left + dx, mark.top + dy, mark.right + dx, mark.bottom + dy};
        const bool move = step % 2 == 1;
        if (move) {
            bands.invalidate(mark, moved);
        } else {
            bands.invalidate(mark);
        }
        for (const Rect& area : {mark, move ? moved : mark}) {
            for (int32_t y = std::max(area.top, 0); y < std::min(area.bottom, kHeight); ++y) {
                for (int32_t x = std::max(area.left, 0); x < std::min(area.right, kWidth); ++x) {
                    marked[std::size_t(y) * kWidth + x] = true;
                }
            }
        }
        std::vector<int> cover(marked.size(), 0);
        for (uint32_t band = 0; band < kHeight / kBandHeight; ++band) {
            const Rect area{0, static_cast<int32_t>(band * kBandHeight), kWidth,
                            static_cast<int32_t>((band + 1) * kBandHeight)};
            const std::vector<Rect> rects = pendingRects(bands, band);
            ASSERT_LE(rects.size(), RectJoining::kMaxRects);
            Rect box{};
            for (const Rect& r : rects) {
                ASSERT_TRUE(coversPixels(r));
                ASSERT_EQ(r, intersect(r, area)) << "band " << band << " step " << step;
                box = unite(box, r);
                for (int32_t y = r.top; y < r.bottom; ++y) {
                    for (int32_t x = r.left; x < r.right; ++x) ++cover[std::size_t(y) * kWidth + x];
                }
            }
            ASSERT_EQ(bands.getPendingRect(band), box) << "band " << band << " step " << step;
        }
        for (std::size_t i = 0; i < marked.size(); ++i) {
            ASSERT_LE(cover[i], 1) << "rectangles overlap at pixel " << i << ", step " << step;
            ASSERT_TRUE(!marked[i] || cover[i] == 1) << "marked pixel " << i << " lost at step " << step;
        }
    }
}

// In the Band mode a move marks each band exactly as its two areas marked one
// after the other do, wherever they lie.
TEST(MoveMarkTest, InTheBandModeAMoveMarksAsTwoMarksDo) {
    const std::pair<Rect, Rect> moves[] = {
        {box(10, 5, 42, 37), box(13, 8, 45, 40)},          // overlapping, across bands
        {box(10, 5, 42, 37), box(10, 25, 42, 57)},         // overlapping, rows of only one in some bands
        {box(10, 5, 42, 37), box(300, 100, 332, 132)},     // apart
        {box(-20, 590, 12, 622), box(-16, 586, 16, 618)},  // partly outside
        {box(790, 0, 822, 32), box(800, 0, 832, 32)},      // the new one only touches the right edge
        {box(5, 10, 5, 20), box(5, 12, 9, 20)},            // an empty one: the whole target
    };
    for (const auto& [from, to] : moves) {
        SCOPED_TRACE(::testing::Message()
                     << "from " << from.left << "," << from.top << " to " << to.left << "," << to.top);
        DirtyBands pair(BandLayout(800, 600, kBandHeight));
        DirtyBands apart(BandLayout(800, 600, kBandHeight));
        pair.invalidate(from, to);
        apart.invalidate(from);
        apart.invalidate(to);
        EXPECT_EQ(pair.isPending(), apart.isPending());
        for (uint32_t band = 0; band < 60; ++band) {
            ASSERT_EQ(pair.getPendingRect(band), apart.getPendingRect(band)) << "band " << band;
        }
    }
}

TEST(DamageModeChangeTest, MarksMadeInTheBandModeBecomeOneRectanglePerBand) {
    DirtyBands bands(BandLayout(800, 600, kBandHeight));
    bands.invalidate(box(0, 2, 10, 8));
    bands.invalidate(box(500, 4, 510, 6));
    EXPECT_EQ(std::vector<Rect>({box(0, 2, 510, 8)}), pendingRects(bands, 0));
    bands.setMode(DamageMode::Rectangles);
    bands.invalidate(box(700, 0, 710, 10));
    EXPECT_EQ(sorted({box(0, 2, 510, 8), box(700, 0, 710, 10)}), pendingRects(bands, 0));
    bands.setMode(DamageMode::Band);
    EXPECT_EQ(std::vector<Rect>({box(0, 0, 710, 10)}), pendingRects(bands, 0));
}

TEST(DamageModeChangeTest, AFrameKeepsItsModeAndGoesBackWithItsRectangles) {
    DirtyBands bands = makeRectangleBands(kWideTarget);
    constexpr int32_t kFar = 2 * kApart;
    bands.invalidate(box(0, 0, 10, 10));
    bands.invalidate(box(kFar, 0, kFar + 10, 10));
    bands.takeIntoFrame();
    bands.setMode(DamageMode::Band);
    const BandRects frame = bands.getFrameRects(0);
    EXPECT_EQ(sorted({box(0, 0, 10, 10), box(kFar, 0, kFar + 10, 10)}), sorted({frame.begin(), frame.end()}));
    EXPECT_EQ(box(0, 0, kFar + 10, 10), bands.getFrameRect(0));
    bands.setMode(DamageMode::Rectangles);
    bands.invalidate(box(kApart, 0, kApart + 10, 10));
    bands.foldFrameBack();
    EXPECT_FALSE(bands.frameDraws());
    EXPECT_TRUE(bands.isPending());
    EXPECT_EQ(sorted({box(0, 0, 10, 10), box(kApart, 0, kApart + 10, 10), box(kFar, 0, kFar + 10, 10)}),
              pendingRects(bands, 0));
}

}  // namespace
}  // namespace tessary
