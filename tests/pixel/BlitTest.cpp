// blit: placement in step with the source, the members' arithmetic, the
// requests that draw nothing, and every kernel path against the model.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <tessary/pixel/Blit.h>
#include <tessary/pixel/ChannelMath.h>
#include <tessary/pixel/KernelPath.h>
#include "EveryPath.h"
#include "PixelModel.h"
#include "RandomRequests.h"
#include "TestImage.h"

namespace tessary::test {
namespace {

// Byte that every target starts filled with. A pixel whose blue, green and red bytes all equal it
// counts as untouched. The level source only holds values 0 to 59, so a drawn pixel can never be
// mistaken for background.
constexpr uint8_t kBackground = 0xEE;

// Each TEST_P below runs once per kernel path. The instantiation at the end of the file passes
// each path in through GetParam().
class BlitOnPath : public ::testing::TestWithParam<KernelPath> {};

// The 10 × 6 Gray8 source whose pixel (u, v) has level 10 v + u.
TestImage makeLevelSource() {
    // Levels run from 0 to 59, so a drawn level names its source pixel: level 23 can only come
    // from (3, 2).
    TestImage source(10, 6, PixelFormat::Gray8);
    for (int32_t v = 0; v < 6; ++v)
        for (int32_t u = 0; u < 10; ++u) *source.pixel(u, v) = static_cast<uint8_t>(10 * v + u);
    return source;
}

// Every byte of every row up to the pitch, the fourth byte included, starts as the background. The
// alignment is passed straight to TestImage.
TestImage makeTarget(int32_t width, int32_t height, std::size_t alignment = 0) {
    TestImage target(width, height, PixelFormat::Bgrx32, alignment);
    std::fill(target.data(), target.data() + target.getPitch() * height, kBackground);
    return target;
}

// Grows the bounding box of the changed pixels one pixel at a time, with right and bottom
// exclusive. The fourth byte is not compared. With no changed pixel the empty Rect{} comes back,
// and isEmpty on the running box makes the first hit the seed.
Rect changedRect(const TestImage& target) {
    Rect changed{};
    for (int32_t y = 0; y < target.getHeight(); ++y)
        for (int32_t x = 0; x < target.getWidth(); ++x) {
            const uint8_t* p = target.pixel(x, y);
            if (p[0] == kBackground && p[1] == kBackground && p[2] == kBackground) continue;
            changed = isEmpty(changed) ? Rect{x, y, x + 1, y + 1}
                                       : Rect{std::min(changed.left, x), std::min(changed.top, y),
                                              std::max(changed.right, x + 1), std::max(changed.bottom, y + 1)};
        }
    return changed;
}

// Level shown at each target pixel, -1 where the target is untouched.
std::vector<std::vector<int>> levels(const TestImage& target) {
    // Rows are indexed [y][x]. Only the blue byte is recorded, so a Gray8 level drawn at full
    // opacity is expected to appear there.
    std::vector<std::vector<int>> result(target.getHeight(), std::vector<int>(target.getWidth(), -1));
    for (int32_t y = 0; y < target.getHeight(); ++y)
        for (int32_t x = 0; x < target.getWidth(); ++x) {
            const uint8_t* p = target.pixel(x, y);
            if (p[0] != kBackground || p[1] != kBackground || p[2] != kBackground) result[y][x] = p[0];
        }
    return result;
}

// The levels a placement should produce: level(x, y) inside `drawn`, -1 outside.
template <class Level>
std::vector<std::vector<int>> expectLevels(const Rect& drawn, Level level) {
    // The shape is fixed at 4 rows of 12, the size of the placement test's targets, so `drawn`
    // must lie inside it. An empty `drawn` leaves every entry at -1.
    std::vector<std::vector<int>> result(4, std::vector<int>(12, -1));
    for (int32_t y = drawn.top; y < drawn.bottom; ++y)
        for (int32_t x = drawn.left; x < drawn.right; ++x) result[y][x] = level(x, y);
    return result;
}

struct PlacementCase {
    const char* name;
    Point origin;
    // When false the blit gets nullptr and `context` is ignored.
    bool withContext;
    ClipContext context;
    Rect rect;
    // The target pixels the blit must change. An empty Rect means the whole target stays
    // background.
    Rect drawn;
    Point sourceOfDrawnCorner;  // the source pixel shown at drawn's top-left
};

// In each case the origin is the source pixel meant for the rect's top-left corner. Whatever the
// clip, the target bounds or the source edges cut away, the remaining pixels must still show the
// source at the same offset. For example, origin (-2, -1) puts source (0, 0) at target (2 + 2, 1 +
// 1) = (4, 2). Origin (7, 4) leaves 3 columns and 2 rows of source, so drawn is {2, 1, 5, 3}.
TEST_P(BlitOnPath, KeepsSourceAndDestinationInStep) {
    // In the huge-origin and huge-rect cases the sum of rect and origin falls outside int32, and
    // the blit must draw nothing instead of wrapping into view. In the last case, the offset of
    // -2000000000 brings x = 2000000002 back to 2, and the blit must draw there.
    const PlacementCase cases[] = {
        {"plain", {3, 2}, false, {}, {2, 1, 8, 3}, {2, 1, 8, 3}, {3, 2}},
        {"source ends at column 9 and row 5", {7, 4}, false, {}, {2, 1, 8, 3}, {2, 1, 5, 3}, {7, 4}},
        {"origin before the source", {-2, -1}, false, {}, {2, 1, 8, 3}, {4, 2, 8, 3}, {0, 0}},
        {"clip cuts the left", {3, 2}, true, {{4, 0, 12, 4}, {0, 0}}, {2, 1, 8, 3}, {4, 1, 8, 3}, {5, 2}},
        {"empty clip and an offset", {3, 2}, true, {{0, 0, 0, 0}, {1, 1}}, {2, 1, 8, 3}, {3, 2, 9, 4}, {3, 2}},
        {"target cuts the top left", {3, 2}, false, {}, {-2, -1, 5, 3}, {0, 0, 5, 3}, {5, 3}},
        {"clip wholly right of the rect", {3, 2}, true, {{9, 0, 12, 4}, {0, 0}}, {2, 1, 8, 3}, {}, {}},
        {"clip only touching the rect", {3, 2}, true, {{8, 0, 12, 4}, {0, 0}}, {2, 1, 8, 3}, {}, {}},
        {"empty rect without context", {3, 2}, false, {}, {2, 1, 2, 3}, {}, {}},
        {"empty rect with a context", {3, 2}, true, {{0, 0, 12, 4}, {0, 0}}, {2, 1, 8, 1}, {}, {}},
        {"no source pixel under the rect", {10, 0}, false, {}, {2, 1, 8, 3}, {}, {}},
        {"source touching the rect from the left", {-6, 0}, false, {}, {2, 1, 8, 3}, {}, {}},
        {"huge origin", {INT32_MAX, INT32_MIN}, false, {}, {2, 1, 8, 3}, {}, {}},
        {"huge rect and origin cancel", {INT32_MAX - 3, 0}, false, {}, {INT32_MAX - 5, 0, INT32_MAX, 2}, {}, {}},
        {"far rect moved back into view",
         {1, 1},
         true,
         {{0, 0, 0, 0}, {-2000000000, 0}},
         {2000000002, 1, 2000000005, 2},
         {2, 1, 5, 2},
         {1, 1}},
    };
    // Built once and shared by all cases, so its lock counters accumulate. The check after each
    // case only holds if every earlier blit also balanced its locks.
    const TestImage source = makeLevelSource();
    for (const PlacementCase& c : cases) {
        // A fresh target per case, so each comparison sees only that case's writes.
        TestImage target = makeTarget(12, 4);
        blit(GetParam(), c.origin, c.withContext ? &c.context : nullptr, source, target, BlendMode::Normal, c.rect,
             255);
        // Walks from drawn's corner. In "clip cuts the left", drawn starts at x = 4 with source
        // pixel (5, 2), so target (6, 1) expects 10 × 2 + 5 + 2 = 27.
        const auto expected = expectLevels(c.drawn, [&](int32_t x, int32_t y) {
            return 10 * (c.sourceOfDrawnCorner.y + y - c.drawn.top) + c.sourceOfDrawnCorner.x + x - c.drawn.left;
        });
        EXPECT_EQ(levels(target), expected) << c.name;
        // Locks must balance in every case, including those that draw nothing.
        EXPECT_EQ(target.writeLocks(), target.writeUnlocks()) << c.name;
        EXPECT_EQ(source.readLocks(), source.readUnlocks()) << c.name;
    }
}

TEST_P(BlitOnPath, SourceOrTargetWithoutPixelsDrawsNothing) {
    // An empty clip rect with zero offset. The placement cases show that an empty clip leaves the
    // rect unclipped, so only the image sizes can stop the drawing.
    const ClipContext noClip{{0, 0, 0, 0}, {0, 0}};
    // Zero width with four rows, then four columns with zero rows.
    for (const auto& size : {std::pair{0, 4}, std::pair{4, 0}}) {
        // The fifth argument is the pitch, as in the random test below, so the image gets a pitch
        // of 16 even though it has no pixels.
        const TestImage emptySource(size.first, size.second, PixelFormat::Bgrx32, 0, 16);
        TestImage target = makeTarget(12, 4);
        blit(GetParam(), {0, 0}, &noClip, emptySource, target, BlendMode::Normal, {0, 0, 12, 4}, 255);
        EXPECT_TRUE(isEmpty(changedRect(target)));
        // The source without pixels must be turned away before it is even locked.
        EXPECT_EQ(emptySource.readLocks(), 0);

        TestImage emptyTarget(size.first, size.second, PixelFormat::Bgrx32, 0, 16);
        // Sixty-four bytes, four times the 16-byte pitch, are set to background, and all of them
        // must survive a rect reaching past every edge.
        std::fill(emptyTarget.data(), emptyTarget.data() + 64, kBackground);
        blit(GetParam(), {0, 0}, &noClip, makeLevelSource(), emptyTarget, BlendMode::Normal, {-3, -3, 8, 8}, 255);
        EXPECT_EQ(std::count(emptyTarget.data(), emptyTarget.data() + 64, kBackground), 64);
    }
}

struct PixelCase {
    const char* name;
    PixelFormat format;
    // Raw bytes of the single source pixel in `format`'s own layout, with alpha or padding last
    // where the format has it.
    std::vector<uint8_t> source;
    BlendMode mode;
    uint8_t opacity;
    uint8_t destination[3];  // blue, green, red
    // In blue, green, red order like `destination`.
    uint8_t expected[3];
};

// Several cases repeat fill's single-pixel cases with the same colour, mode, opacity and
// destination, so blit and fill must give identical bytes for them. "bgra over" pairs with
// "translucent rgba over", "alpha and opacity" with "alpha and opacity combine exactly", and "gray
// add under opacity" with "add under opacity". The Bgrx32 fourth byte 77 has no effect: subtract
// gives 50 - 10 = 40, 50 - 200 floored at 0, and 50 - 30 = 20.
TEST_P(BlitOnPath, SinglePixelResults) {
    const PixelCase cases[] = {
        {"bgra over",
         PixelFormat::Bgra32,
         {50, 100, 200, 128},
         BlendMode::Normal,
         255,
         {253, 230, 241},
         {150, 164, 220}},
        {"gray alpha over", PixelFormat::GrayAlpha16, {90, 64}, BlendMode::Normal, 255, {10, 20, 30}, {30, 37, 45}},
        {"alpha and opacity",
         PixelFormat::Bgra32,
         {200, 100, 50, 169},
         BlendMode::Normal,
         182,
         {10, 20, 30},
         {99, 57, 39}},
        {"opaque red at opacity 128",
         PixelFormat::Bgra32,
         {0, 0, 255, 255},
         BlendMode::Normal,
         128,
         {255, 0, 0},
         {126, 0, 128}},
        {"gray add under opacity", PixelFormat::Gray8, {200}, BlendMode::Add, 100, {100, 10, 250}, {160, 88, 251}},
        {"bgrx subtract", PixelFormat::Bgrx32, {10, 200, 30, 77}, BlendMode::Subtract, 255, {50, 50, 50}, {40, 0, 20}},
        {"bgr copy", PixelFormat::Bgr24, {1, 2, 3}, BlendMode::Normal, 255, {9, 9, 9}, {1, 2, 3}},
        {"alpha 0 keeps", PixelFormat::Bgra32, {1, 2, 3, 0}, BlendMode::Add, 255, {9, 9, 9}, {9, 9, 9}},
        {"alpha 255 replaces", PixelFormat::GrayAlpha16, {7, 255}, BlendMode::Normal, 255, {9, 9, 9}, {7, 7, 7}},
        {"multiply", PixelFormat::Bgr24, {255, 128, 0}, BlendMode::Multiply, 255, {200, 200, 200}, {200, 100, 0}},
        {"inverse multiply",
         PixelFormat::Bgr24,
         {0, 100, 255},
         BlendMode::InverseMultiply,
         255,
         {100, 200, 9},
         {155, 33, 0}},
    };
    // The multiply cases fit d × s / 255 rounded down, where 200 × 128 / 255 gives 100. The
    // inverse multiply cases fit (255 - s)(255 - d) / 255, where green's 155 × 55 / 255 gives 33.
    for (const PixelCase& c : cases) {
        TestImage source(1, 1, c.format);
        // Copies only as many bytes as the case lists, one pixel's worth for its format.
        std::copy(c.source.begin(), c.source.end(), source.data());
        TestImage target = makeTarget(1, 1);
        // Only blue, green and red are set; the fourth byte stays background.
        std::copy(c.destination, c.destination + 3, target.pixel(0, 0));
        // In "gray add under opacity", blue's 100 + 200 saturates to 255, and opacity 100 moves
        // the pixel 100/255 of the way there, giving 160. Red's 250 saturates too and ends at 251.
        blit(GetParam(), {0, 0}, nullptr, source, target, c.mode, {0, 0, 1, 1}, c.opacity);
        const std::vector<uint8_t> got(target.pixel(0, 0), target.pixel(0, 0) + 3);
        EXPECT_EQ(got, std::vector<uint8_t>(c.expected, c.expected + 3)) << c.name;
    }
}

// Pins which columns take the vector body's rounding. The expected bytes come from mixSplit and
// mixExact, so each group is checked against its own formula rather than one hand-written number.
TEST_P(BlitOnPath, VectorBodyUsesTheSplitWeight) {
    // alpha 169 at opacity 182: weight 120 on the exact path, 121 in the body.
    TestImage source(16, 1, PixelFormat::Bgra32);
    for (int32_t u = 0; u < 16; ++u) {
        // Every source pixel is identical, so any difference between columns comes from the path
        // taken, not the data.
        const uint8_t pixel[4] = {200, 100, 50, 169};
        std::copy(pixel, pixel + 4, source.pixel(u, 0));
    }
    TestImage target(16, 1, PixelFormat::Bgrx32, 0);
    for (int32_t x = 0; x < 16; ++x) {
        // Fourth byte 0. Only the first three bytes are compared.
        const uint8_t pixel[4] = {10, 20, 30, 0};
        std::copy(pixel, pixel + 4, target.pixel(x, 0));
    }
    // Row at a 16-byte boundary: columns 0-7 are one group, 8-11 the tail.
    blit(GetParam(), {0, 0}, nullptr, source, target, BlendMode::Normal, {0, 0, 12, 1}, 182);
    // Columns 12 to 15 lie outside the rect and go unchecked.
    for (int32_t x = 0; x < 12; ++x) {
        const bool body = x < 8;
        const int w = body ? 121 : 120;
        const uint8_t expected[3] = {static_cast<uint8_t>(body ? mixSplit(200, 10, w) : mixExact(200, 10, w)),
                                     static_cast<uint8_t>(body ? mixSplit(100, 20, w) : mixExact(100, 20, w)),
                                     static_cast<uint8_t>(body ? mixSplit(50, 30, w) : mixExact(50, 30, w))};
        EXPECT_EQ(std::vector<uint8_t>(target.pixel(x, 0), target.pixel(x, 0) + 3),
                  std::vector<uint8_t>(expected, expected + 3))
            << "column " << x;
    }
}

TEST_P(BlitOnPath, RequestsThatDrawNothing) {
    const TestImage source = makeLevelSource();
    // A source whose format value is 5, made by a cast, the same size as the level source.
    TestImage badFormat(10, 6, static_cast<PixelFormat>(5));
    struct Case {
        const char* name;
        const TestImage* image;
        BlendMode mode;
        uint8_t opacity;
    } cases[] = {
        {"format 5", &badFormat, BlendMode::Normal, 255},
        {"opacity 0", &source, BlendMode::Normal, 0},
        {"mode 7", &source, static_cast<BlendMode>(7), 255},
        {"mode -1", &source, static_cast<BlendMode>(-1), 128},
    };
    for (const Case& c : cases) {
        TestImage target = makeTarget(12, 4);
        // Each case draws the whole target at origin 0, so any pixel written would show in
        // changedRect.
        blit(GetParam(), {0, 0}, nullptr, *c.image, target, c.mode, {0, 0, 12, 4}, c.opacity);
        EXPECT_TRUE(isEmpty(changedRect(target))) << c.name;
    }
}

// --- every member against the model ------------------------------------------

TEST_P(BlitOnPath, MatchesTheModelOverRandomRequests) {
    // Fixed seed, so a failing iteration reproduces from the message below.
    std::mt19937 random(77031);
    for (int iteration = 0; iteration < 6000; ++iteration) {
        // Drawn from 0 to kPixelFormatCount inclusive, so some requests use a format value past
        // the last counted one and must be handled as the model handles it.
        const auto format = static_cast<PixelFormat>(random() % (kPixelFormatCount + 1));
        const int32_t sourceWidth = 1 + static_cast<int32_t>(random() % 40);
        const int32_t sourceHeight = 1 + static_cast<int32_t>(random() % 4);
        // Source rows at every byte offset, pitches with and without padding.
        const int32_t padding = static_cast<int32_t>(random() % 3) * static_cast<int32_t>(random() % 6);
        // The fourth argument offsets the first row by 0 to 15 bytes. The fifth is the pitch: a
        // 7-pixel row at 4 bytes per pixel with padding 3 gets pitch 31, so later rows start at
        // odd offsets too.
        TestImage source(sourceWidth, sourceHeight, format, random() % 16,
                         sourceWidth * bytesPerPixel(format) + padding);
        randomizeBytes(source, random);
        const int32_t width = 1 + static_cast<int32_t>(random() % 40);
        const int32_t height = 1 + static_cast<int32_t>(random() % 4);
        // Target rows start at offsets 0, 4, 8 or 12.
        const std::size_t alignment = 4 * (random() % 4);
        TestImage actual(width, height, PixelFormat::Bgrx32, alignment);
        randomizeBytes(actual, random);
        // The copy is taken before either draw, so blit and model start from the same random
        // bytes.
        TestImage expected = actual;
        const BlendMode mode = randomMode(random);
        const uint8_t opacity = randomOpacity(random);
        const Placement at = randomPlacement(random, width, height);
        // Origins run from -6 to sourceWidth + 5 and from -5 to sourceHeight + 4, reaching before
        // and past the source on both axes.
        const Point origin{static_cast<int32_t>(random() % (sourceWidth + 12)) - 6,
                           static_cast<int32_t>(random() % (sourceHeight + 10)) - 5};

        blit(GetParam(), origin, at.contextOrNull(), source, actual, mode, at.rect, opacity);
        // Same inputs as the blit; the model's result is the reference.
        modelBlit(origin, at.contextOrNull(), source, expected, mode, at.rect, opacity);
        const std::string difference = compareTargets(expected, actual);
        // The assert stops at the first mismatch, and the message carries every input needed to
        // rebuild the request.
        ASSERT_TRUE(difference.empty()) << "blit format " << int(format) << " source " << sourceWidth << "x"
                                        << sourceHeight << " pitch " << source.getPitch() << ", mode " << int(mode)
                                        << ", opacity " << int(opacity) << ", origin (" << origin.x << ", " << origin.y
                                        << "), rect " << describe(at.rect) << ", context "
                                        << describe(at.contextOrNull()) << ", target " << width << "x" << height
                                        << " at +" << alignment << ": " << difference;
        // Checked every iteration, so an unbalanced lock is caught at the request that caused it.
        ASSERT_EQ(source.readLocks(), source.readUnlocks());
    }
}

// One instance per path that supportedPaths() reports, named by pathName.
INSTANTIATE_TEST_SUITE_P(Paths, BlitOnPath, ::testing::ValuesIn(supportedPaths()), pathName);

}  // namespace
}  // namespace tessary::test
