// blitTransformed: the sample positions and weights on small fixtures, the
// requests that draw nothing or throw, and every member on every kernel path
// against the model.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <tessary/pixel/Blit.h>
#include <tessary/pixel/Image.h>
#include <tessary/pixel/KernelPath.h>
#include <tessary/pixel/TransformedBlit.h>
#include "EveryPath.h"
#include "PixelModel.h"
#include "RandomRequests.h"
#include "TestImage.h"
#include "TransformModel.h"

namespace tessary::test {
namespace {

// Every byte of a fresh target, so a pixel the blit never reached still reads 0xEE (238);
// RequestsThatDrawNothing compares whole buffers against it, and the sprite test's bound of 54
// would fail on any undrawn pixel.
constexpr uint8_t kBackground = 0xEE;

// Parameterized over KernelPath, so each TEST_P below runs once for every path in
// supportedPaths(), the portable one included.
class TransformedBlitOnPath : public ::testing::TestWithParam<KernelPath> {};

// A Bgrx32 target whose alignment argument goes on to TestImage, so callers can shift where rows
// start against the vector widths.
TestImage makeTarget(int32_t width, int32_t height, std::size_t alignment = 0) {
    TestImage target(width, height, PixelFormat::Bgrx32, alignment);
    // Fills pitch × height bytes rather than width × 4 per row, so any row padding also holds the
    // background and a buffer comparison sees only what the blit wrote.
    std::fill(target.data(), target.data() + target.getPitch() * height, kBackground);
    return target;
}

// The blue byte of each pixel of row y.
std::vector<int> blueRow(const TestImage& target, int32_t y) {
    // Byte 0 (blue in Bgrx32) of every pixel in the row, gathered into one vector so a whole row
    // compares with one EXPECT_EQ against a table of expected levels.
    std::vector<int> row;
    for (int32_t x = 0; x < target.getWidth(); ++x) row.push_back(target.pixel(x, y)[0]);
    return row;
}

// A 2 × 1 ramp from 0 to 255 drawn 4 wide: centres at 1/4, 3/4, 5/4 and 7/4
// source pixels; the outer ones lie past the centres of the edge pixels and
// clamp, the inner ones weigh 32/128 and 96/128.
TEST_P(TransformedBlitOnPath, SamplesAtPixelCentresWithClampedEdges) {
    // Worked through the model's modelAxis (source 2, destination 4): centres (2i + 1) × 2 × 65536
    // / 8 are 16384, 49152, 81920 and 114688. Nearest divides by 65536 to get 0, 0, 1, 1. Bilinear
    // subtracts 32768: -16384 clamps to index 0, 16384 gives weight 32 and (255 × 32 × 128 + 8192)
    // >> 14 = 64, 49152 gives weight 96 and 191, and 81920 has left index 1, the last pixel, so it
    // clamps to 255.
    TestImage source(2, 1, PixelFormat::Gray8);
    source.data()[0] = 0;
    source.data()[1] = 255;
    struct Case {
        Filter filter;
        Flip flip;
        std::vector<int> expected;
    } cases[] = {
        {Filter::Nearest, Flip::None, {0, 0, 255, 255}},
        {Filter::Bilinear, Flip::None, {0, 64, 191, 255}},
        {Filter::Bilinear, Flip::Horizontal, {255, 191, 64, 0}},
    };
    for (const Case& c : cases) {
        // A fresh target for each case, so one case's row never shows through another's.
        TestImage target = makeTarget(4, 1);
        // The rect covers the whole 4 × 1 target, so every pixel of the expected row is drawn.
        blitTransformed(GetParam(), nullptr, source, target, BlendMode::Normal, {0, 0, 4, 1},
                        transformOf({0, 0, 2, 1}, c.filter, c.flip), 255);
        EXPECT_EQ(blueRow(target, 0), c.expected) << int(c.filter) << " flip " << int(c.flip);
        // Every read lock blitTransformed takes on the source is released again before it returns,
        // on every path and every filter.
        EXPECT_EQ(source.readLocks(), source.readUnlocks());
    }
}

// A sprite in the middle of a sheet whose neighbours are white: scaled up
// with bilinear filtering, no destination pixel takes any of their white.
TEST_P(TransformedBlitOnPath, ASpriteFromASheetNeverShowsItsNeighbours) {
    // A white sheet with a 3 × 3 sprite at columns 3–5 and rows 2–4 holding 10u + v, so its levels
    // run from 32 to 54. Any destination byte above 54 must have taken some white from outside the
    // source rect, or been left at the background.
    TestImage sheet(8, 8, PixelFormat::Gray8);
    std::fill(sheet.data(), sheet.data() + 64, uint8_t{255});
    for (int32_t v = 2; v < 5; ++v)
        for (int32_t u = 3; u < 6; ++u) *sheet.pixel(u, v) = static_cast<uint8_t>(10 * u + v);
    // Flip::Both repeats the check with the clamped neighbours mirrored on both axes.
    for (const Flip flip : {Flip::None, Flip::Both}) {
        // 17 × 13 is not a whole multiple of 3 × 3, so the bilinear weights fall at uneven
        // fractions and the edge rows and columns clamp.
        TestImage target = makeTarget(17, 13);
        blitTransformed(GetParam(), nullptr, sheet, target, BlendMode::Normal, {0, 0, 17, 13},
                        transformOf({3, 2, 6, 5}, Filter::Bilinear, flip), 255);
        // Bilinear weights are non-negative and sum to 128 × 128, so a mix of sprite levels never
        // exceeds the largest of them, 54.
        for (int32_t y = 0; y < 13; ++y)
            for (int32_t x = 0; x < 17; ++x) ASSERT_LE(target.pixel(x, y)[0], 54) << x << ", " << y;
    }
}

// Clipping decides only which pixels are drawn, never what they show: a
// picture drawn in four clipped parts equals the picture drawn whole.
TEST_P(TransformedBlitOnPath, ClippedPartsJoinUp) {
    // A fixed seed, so a failure names the same source bytes on every run.
    std::mt19937 random(5);
    TestImage source(13, 9, PixelFormat::Bgrx32);
    randomizeBytes(source, random);
    // The rect starts left of the 24 × 18 target and ends past its right and bottom edges. 11 × 7
    // source pixels are spread over 33 × 19, so the drawn part begins inside the scaled picture,
    // not at its first column.
    const Rect rect{-3, 2, 30, 21};
    for (const Filter filter : {Filter::Nearest, Filter::Bilinear}) {
        const BlitTransform transform = transformOf({1, 1, 12, 8}, filter, Flip::Vertical);
        TestImage whole = makeTarget(24, 18);
        blitTransformed(GetParam(), nullptr, source, whole, BlendMode::Normal, rect, transform, 255);
        TestImage parts = makeTarget(24, 18);
        // The four clips tile the target exactly, split at x = 7 and x = 11 and at y = 9, with no
        // overlap and no gap. Every part still places its samples from the rect's own corner, not
        // from the clip's.
        for (const Rect& clip : {Rect{0, 0, 7, 9}, Rect{7, 0, 24, 9}, Rect{0, 9, 11, 18}, Rect{11, 9, 24, 18}}) {
            const ClipContext context{clip, {0, 0}};
            blitTransformed(GetParam(), &context, source, parts, BlendMode::Normal, rect, transform, 255);
        }
        // compareTargets yields an empty string when the two buffers agree, and otherwise a
        // description of where they differ.
        EXPECT_EQ(compareTargets(whole, parts), "") << int(filter);
    }
}

// Unscaled, unflipped and untinted, the request is the blit of its source
// rect, whatever the filter.
TEST_P(TransformedBlitOnPath, OneToOneIsTheBlit) {
    // Scale one makes bilinear fall on pixel centres: the centre (2j + 1) × 32768 minus 32768 is j
    // × 65536, so the weight is 0. For j = 3 that is 196608, index 3, weight 0, the same pixel
    // Nearest picks.
    std::mt19937 random(17);
    for (int32_t f = 0; f < kPixelFormatCount; ++f) {
        // Alignment 3 gives the source rows an odd start, which the 32-bit formats' kernels must
        // read as well as aligned ones.
        TestImage source(30, 5, static_cast<PixelFormat>(f), 3);
        randomizeBytes(source, random);
        for (const Filter filter : {Filter::Nearest, Filter::Bilinear})
            for (const uint8_t opacity : {uint8_t{255}, uint8_t{77}}) {
                // One clip and offset shared by both calls, so the expected and actual draws are
                // placed and cut alike.
                const ClipContext context{{2, 0, 40, 4}, {-1, 1}};
                TestImage expected = makeTarget(40, 6, 4);
                // The plain blit is handed the same corner {4, 1} that the transform's source rect
                // starts at, and 26 × 4 is that rect's size, so the two requests ask for the same
                // pixels.
                blit(GetParam(), {4, 1}, &context, source, expected, BlendMode::Add, {0, 0, 26, 4}, opacity);
                TestImage actual = makeTarget(40, 6, 4);
                blitTransformed(GetParam(), &context, source, actual, BlendMode::Add, {0, 0, 26, 4},
                                transformOf({4, 1, 30, 5}, filter), opacity);
                EXPECT_EQ(compareTargets(expected, actual), "") << "format " << f << " opacity " << int(opacity);
            }
    }
}

// One request of a table: its rect and transform, for a row width.
struct TableRequest {
    // The destination rect; its size against the transform's source rect sets the scale.
    Rect rect;
    BlitTransform transform;
};
using TableRequestOf = std::function<TableRequest(int32_t width, std::mt19937& random)>;

// Every source format, row width 1-41 (narrow rows, heads, bodies and tails
// at each target alignment), mode and opacity case, every other request
// through a clip that cuts into both ends and an offset, against the model.
void expectTableMatchesTheModel(KernelPath path, uint32_t seed, int32_t sourceWidth, int32_t sourceHeight,
                                const TableRequestOf& requestOf) {
    // Each request, clip offset, target alignment and target byte is drawn from this one engine in
    // turn. Reordering any of these draws changes every request after it.
    std::mt19937 random(seed);
    for (int32_t f = 0; f < kPixelFormatCount; ++f) {
        // A source alignment of 0–15 bytes, so source rows start at assorted offsets.
        TestImage source(sourceWidth, sourceHeight, static_cast<PixelFormat>(f), random() % 16);
        randomizeBytes(source, random);
        for (int32_t width = 1; width <= 41; ++width)
            for (int32_t m = 0; m < kBlendModeCount; ++m)
                for (const uint8_t opacity : {uint8_t{255}, uint8_t{183}}) {
                    const auto mode = static_cast<BlendMode>(m);
                    const TableRequest request = requestOf(width, random);
                    // The clip {2, 0, 37, 3} trims both ends of most rows. The x offset of -1, 0
                    // or 1 moves the rect against the target as well as against the clip.
                    const ClipContext clipped{{2, 0, 37, 3}, {static_cast<int32_t>(random() % 3) - 1, 0}};
                    // Even modes draw with no context and odd ones through the clip, so each mode
                    // meets a clip for the half of the modes that takes one.
                    const ClipContext* const context = m % 2 == 0 ? nullptr : &clipped;
                    // 48 × 3 with row starts at 0, 4, 8 or 12 bytes, so the same columns fall at
                    // different positions within a vector.
                    TestImage actual(48, 3, PixelFormat::Bgrx32, 4 * (random() % 4));
                    // Random target bytes, so every blend mode reads real destination values. The
                    // model then works on an exact copy of them.
                    randomizeBytes(actual, random);
                    TestImage expected = actual;
                    const BlitTransform& transform = request.transform;
                    blitTransformed(path, context, source, actual, mode, request.rect, transform, opacity);
                    modelTransformedBlit(context, source, expected, mode, request.rect, transform, opacity);
                    // ASSERT stops at the first mismatch, and the message carries every value
                    // needed to replay that one request.
                    ASSERT_EQ(compareTargets(expected, actual), "")
                        << "format " << f << ", mode " << m << ", opacity " << int(opacity) << ", rect "
                        << describe(request.rect) << ", source rect " << describe(transform.sourceRect) << ", filter "
                        << int(transform.filter) << ", flip " << int(transform.flip) << ", tint " << std::hex
                        << transform.tint.pack() << std::dec << ", context " << describe(context);
                }
    }
}

// Unscaled but mirrored or tinted: a 32-bit source is read right to left or
// tinted by the blit kernels themselves where the path can; the narrower
// formats take the samples' way and are here too.
TEST_P(TransformedBlitOnPath, OneToOneMirroredOrTintedMatchesTheModel) {
    // A neutral tint, an opaque coloured one and one with alpha 140, which the model turns into a
    // sample alpha even for sources without one.
    const Color tints[] = {Color::gray(255), Color::rgb(255, 96, 64), Color::rgba(90, 255, 200, 140)};
    expectTableMatchesTheModel(GetParam(), 5150, 45, 4, [&](int32_t width, std::mt19937& random) {
        // Keeps the source rect inside the 45-pixel source. For width 41 the left edge is 0–4, so
        // the right edge is at most 45.
        const auto sourceLeft = static_cast<int32_t>(random() % (46 - width));
        // Flips 1–3 only: the unflipped, untinted one-to-one case is OneToOneIsTheBlit's.
        const auto flip = static_cast<Flip>(1 + random() % 3);
        const Color tint = tints[random() % 3];
        // A left edge of -1 to 3, so some rows start left of the target and are cut there.
        const auto left = static_cast<int32_t>(random() % 5) - 1;
        // Three destination rows from source rows 1–3, with equal widths, so both axes are
        // unscaled.
        return TableRequest{{left, 0, left + width, 3},
                            transformOf({sourceLeft, 1, sourceLeft + width, 4}, Filter::Nearest, flip, tint)};
    });
}

// Nearest at exactly half the size: a 32-bit source is read every other
// pixel of every other row by the blit kernels where the path can, also
// mirrored and tinted; bilinear, and in the narrower formats, the request
// samples.
TEST_P(TransformedBlitOnPath, ExactHalvesMatchTheModel) {
    // Exactly half on both axes: with a source size of 2d, Nearest's centre is (2j + 1) × 65536,
    // which picks source index 2j + 1, every odd pixel.
    expectTableMatchesTheModel(GetParam(), 2121, 90, 9, [](int32_t width, std::mt19937& random) {
        // Room for 2 × width source columns in 90. For width 41 the left edge is 0–8, so the right
        // edge is at most 90.
        const auto sourceLeft = static_cast<int32_t>(random() % (91 - 2 * width));
        // A top of 0–3, so four source rows always fit within the nine.
        const auto sourceTop = static_cast<int32_t>(random() % 4);
        const auto flip = static_cast<Flip>(random() % 4);
        // One request in three tinted with a translucent colour; the rest neutral.
        const Color tint = random() % 3 == 0 ? Color::rgba(90, 255, 200, 140) : Color::gray(255);
        // One in eight is bilinear, which samples instead of skipping every other pixel.
        const Filter filter = random() % 8 == 0 ? Filter::Bilinear : Filter::Nearest;
        const auto left = static_cast<int32_t>(random() % 5) - 1;
        // A top of -1 or 0, so some requests lose their first row to the target's top edge.
        const auto top = static_cast<int32_t>(random() % 2) - 1;
        return TableRequest{
            {left, top, left + width, top + 2},
            transformOf({sourceLeft, sourceTop, sourceLeft + 2 * width, sourceTop + 4}, filter, flip, tint)};
    });
}

TEST_P(TransformedBlitOnPath, RequestsThatDrawNothing) {
    const TestImage source(6, 4, PixelFormat::Bgra32);
    // Format 5 is beyond every format that this file's model accepts (0–4).
    const TestImage badFormat(6, 4, static_cast<PixelFormat>(5));
    const BlitTransform whole = transformOf({0, 0, 6, 4}, Filter::Bilinear);
    BlitTransform emptySource = whole;
    // Left equals right, so the source rect is empty, even though its edges lie within the 6 × 4
    // image.
    emptySource.sourceRect = {2, 1, 2, 4};
    BlitTransform invertedSource = whole;
    invertedSource.sourceRect = {4, 1, 2, 4};
    BlitTransform badFilter = whole;
    badFilter.filter = static_cast<Filter>(2);
    BlitTransform badFlip = whole;
    badFlip.flip = static_cast<Flip>(4);
    BlitTransform clearTint = whole;
    clearTint.tint = Color::rgba(255, 255, 255, 0);
    // A clip entirely outside the 12 × 12 target, so nothing is left after clipping.
    const ClipContext farClip{{20, 20, 30, 30}, {0, 0}};
    struct Case {
        const char* name;
        const TestImage* image;
        const ClipContext* context;
        BlendMode mode;
        Rect rect;
        const BlitTransform* transform;
        uint8_t opacity;
    } cases[] = {
        {"empty rect", &source, nullptr, BlendMode::Normal, {3, 3, 3, 9}, &whole, 255},
        {"inverted rect", &source, nullptr, BlendMode::Normal, {9, 0, 3, 9}, &whole, 255},
        {"empty source rect", &source, nullptr, BlendMode::Normal, {0, 0, 9, 9}, &emptySource, 255},
        {"inverted source rect", &source, nullptr, BlendMode::Normal, {0, 0, 9, 9}, &invertedSource, 255},
        {"opacity 0", &source, nullptr, BlendMode::Normal, {0, 0, 9, 9}, &whole, 0},
        {"mode 7", &source, nullptr, static_cast<BlendMode>(7), {0, 0, 9, 9}, &whole, 255},
        {"format 5", &badFormat, nullptr, BlendMode::Normal, {0, 0, 9, 9}, &whole, 255},
        {"filter 2", &source, nullptr, BlendMode::Normal, {0, 0, 9, 9}, &badFilter, 255},
        {"flip 4", &source, nullptr, BlendMode::Normal, {0, 0, 9, 9}, &badFlip, 255},
        {"tint alpha 0", &source, nullptr, BlendMode::Normal, {0, 0, 9, 9}, &clearTint, 255},
        {"clipped away", &source, &farClip, BlendMode::Normal, {0, 0, 9, 9}, &whole, 255},
        {"outside the target", &source, nullptr, BlendMode::Normal, {-20, 0, -3, 9}, &whole, 255},
    };
    for (const Case& c : cases) {
        TestImage target = makeTarget(12, 12);
        // A snapshot of every byte, padding included.
        const std::vector<uint8_t> before = target.bytes();
        // The call is not wrapped in EXPECT_NO_THROW, but an exception here would still fail the
        // test. So each of these requests must neither throw nor draw.
        blitTransformed(GetParam(), c.context, *c.image, target, c.mode, c.rect, *c.transform, c.opacity);
        EXPECT_EQ(target.bytes(), before) << c.name;
    }
}

TEST_P(TransformedBlitOnPath, ArgumentsOutOfRangeThrow) {
    // A 40000-pixel-wide source, so its right edge case sits where a count of 16 bits could not
    // reach.
    const TestImage source(40000, 1, PixelFormat::Gray8);
    struct Case {
        const char* name;
        Rect sourceRect;
        Rect rect;
    } cases[] = {
        {"source rect left of the source", {-1, 0, 3, 1}, {0, 0, 4, 4}},
        {"source rect below the source", {0, 0, 3, 2}, {0, 0, 4, 4}},
        {"source rect right of the source", {39999, 0, 40001, 1}, {0, 0, 4, 4}},
        {"a rect wider than 2^31 - 1", {0, 0, 1, 1}, {INT32_MIN, 0, INT32_MAX, 1}},
        {"a rect taller than 2^31 - 1", {0, 0, 1, 1}, {0, -2, 1, INT32_MAX}},
    };
    for (const Case& c : cases) {
        // A fresh target per case, so each case's check stands alone.
        TestImage target = makeTarget(4, 4);
        EXPECT_THROW(blitTransformed(GetParam(), nullptr, source, target, BlendMode::Normal, c.rect,
                                     transformOf(c.sourceRect, Filter::Nearest), 255),
                     std::invalid_argument)
            << c.name;
    }
}

// The extremes of scale: a row of 40000 source pixels drawn 1 wide shows its
// middle ones, and 2 pixels drawn 2^31 - 1 wide change at the middle.
TEST_P(TransformedBlitOnPath, ExtremeScalesKeepTheirPositions) {
    TestImage source(40000, 1, PixelFormat::Gray8);
    // Levels u % 251 differ between neighbours, so the pixel or pair that was read can be told
    // from the output.
    for (int32_t u = 0; u < 40000; ++u) *source.pixel(u, 0) = static_cast<uint8_t>(u % 251);
    TestImage target = makeTarget(4, 1);
    // Nearest from 40000 to 1: the centre 40000 × 65536 / 2 = 1310720000 gives index 20000, whose
    // level is 171.
    blitTransformed(GetParam(), nullptr, source, target, BlendMode::Normal, {0, 0, 1, 1},
                    transformOf({0, 0, 40000, 1}, Filter::Nearest), 255);
    // Bilinear subtracts 32768, giving left index 19999 and a remainder of 32768, so weight 64, an
    // even mix. (170 × 8192 + 171 × 8192 + 8192) >> 14 = (170 + 171 + 1) / 2 = 171.
    blitTransformed(GetParam(), nullptr, source, target, BlendMode::Normal, {1, 0, 2, 1},
                    transformOf({0, 0, 40000, 1}, Filter::Bilinear), 255);
    EXPECT_EQ(target.pixel(0, 0)[0], 20000 % 251);
    EXPECT_EQ(target.pixel(1, 0)[0], (19999 % 251 + 20000 % 251 + 1) / 2);

    source.data()[0] = 10;
    source.data()[1] = 20;
    // The rect {-half + 2, half + 3} is exactly INT32_MAX wide, the widest allowed. Target column
    // x is destination index x + half - 2, so columns 2 and 3 lie at and past the middle index,
    // half.
    const int32_t half = INT32_MAX / 2;
    // At index half, (2j + 1) × 2 × 65536 / (2 × INT32_MAX) is exactly 65536, so source pixel 1
    // (20). At index half - 1 it falls just short and picks pixel 0 (10). The products stay near
    // 2^48, well within 64 bits.
    blitTransformed(GetParam(), nullptr, source, target, BlendMode::Normal, {-half + 2, 0, half + 3, 1},
                    transformOf({0, 0, 2, 1}, Filter::Nearest), 255);
    EXPECT_EQ(blueRow(target, 0), (std::vector<int>{10, 10, 20, 20}));
}

// --- every member against the model ------------------------------------------

struct Geometry {
    const char* name;
    int32_t sourceWidth, sourceHeight;  // the image
    Rect sourceRect;
    Rect rect;
    // An empty clip means the request is drawn with no context at all (nullptr), not with an empty
    // clip.
    Rect clip;  // empty: no context
};

// Targets are 40 × 9.
const Geometry kGeometries[] = {
    {"1:1", 23, 5, {0, 0, 23, 5}, {3, 1, 26, 6}, {}},
    {"2x up", 12, 4, {1, 0, 12, 4}, {2, 0, 24, 8}, {}},
    {"0.5x down at the image's right and bottom edges", 40, 14, {6, 2, 40, 14}, {1, 1, 18, 7}, {}},
    {"1.37x", 17, 4, {0, 0, 17, 4}, {5, 2, 28, 7}, {}},
    {"to one pixel", 9, 7, {0, 0, 9, 7}, {4, 4, 5, 5}, {}},
    {"to one column", 9, 7, {2, 1, 9, 7}, {4, 0, 5, 9}, {}},
    {"to one row", 9, 7, {0, 0, 9, 3}, {0, 4, 37, 5}, {}},
    {"one pixel stretched", 3, 3, {2, 2, 3, 3}, {1, 1, 39, 8}, {}},
    {"very large factor", 4, 2, {0, 0, 4, 2}, {-100000, -70000, 90000, 60000}, {}},
    {"very large reduction", 3000, 3, {0, 0, 3000, 3}, {3, 3, 25, 6}, {}},
    {"clipped on the left and top", 14, 6, {0, 0, 14, 6}, {-7, -3, 21, 7}, {}},
    {"clipped on the right and bottom", 14, 6, {0, 0, 14, 6}, {19, 4, 47, 13}, {}},
    {"clipped on every side by a context", 14, 6, {0, 0, 14, 6}, {-4, -5, 45, 15}, {3, 1, 37, 8}},
};

TEST_P(TransformedBlitOnPath, EveryMemberMatchesTheModel) {
    std::mt19937 random(4242);
    // The flip advances on every draw and the tint every fourth, through variant.
    const Flip flips[] = {Flip::None, Flip::Horizontal, Flip::Vertical, Flip::Both};
    // From neutral to an alpha of 1, the smallest that still draws; grayAlpha(200, 100) mixes a
    // colour with a partial alpha.
    const Color tints[] = {Color::gray(255), Color::rgb(255, 128, 0), Color::rgba(90, 255, 200, 255),
                           Color::grayAlpha(200, 100), Color::rgba(255, 255, 255, 1)};
    int variant = 0;
    for (const Geometry& g : kGeometries)
        for (int32_t f = 0; f < kPixelFormatCount; ++f) {
            const auto format = static_cast<PixelFormat>(f);
            // Source rows at a random 0–15 byte alignment.
            TestImage source(g.sourceWidth, g.sourceHeight, format, random() % 16);
            randomizeBytes(source, random);
            for (int32_t m = 0; m < kBlendModeCount; ++m)
                for (const uint8_t opacity : {uint8_t{255}, uint8_t{183}})
                    for (const Filter filter : {Filter::Nearest, Filter::Bilinear}) {
                        ++variant;
                        const auto mode = static_cast<BlendMode>(m);
                        const BlitTransform transform =
                            transformOf(g.sourceRect, filter, flips[variant % 4], tints[variant / 4 % 5]);
                        const ClipContext context{g.clip, {0, 0}};
                        const ClipContext* maybeContext = isEmpty(g.clip) ? nullptr : &context;
                        // Targets start their rows at 0, 4, 8 or 12 bytes of alignment.
                        TestImage actual(40, 9, PixelFormat::Bgrx32, 4 * (random() % 4));
                        // Random destination bytes, so every blend has real values to mix.
                        // expected copies them before either draw.
                        randomizeBytes(actual, random);
                        TestImage expected = actual;
                        blitTransformed(GetParam(), maybeContext, source, actual, mode, g.rect, transform, opacity);
                        modelTransformedBlit(maybeContext, source, expected, mode, g.rect, transform, opacity);
                        const std::string difference = compareTargets(expected, actual);
                        // ASSERT stops at the first mismatch, naming the geometry and every
                        // setting, plus where the bytes differ.
                        ASSERT_TRUE(difference.empty())
                            << g.name << ": format " << f << ", mode " << m << ", opacity " << int(opacity)
                            << ", filter " << int(filter) << ", flip " << int(transform.flip) << ", tint " << std::hex
                            << transform.tint.pack() << std::dec << ": " << difference;
                    }
        }
}

// Wide rows at every target alignment, so that every vector body, its
// tails and its masks meet every column count.
TEST_P(TransformedBlitOnPath, RandomRequestsMatchTheModel) {
    std::mt19937 random(901);
    for (int iteration = 0; iteration < 1500; ++iteration) {
        const auto format = static_cast<PixelFormat>(random() % kPixelFormatCount);
        // Source sizes of 1–50 × 1–6, including single pixels, where bilinear's right and lower
        // neighbours clamp to the pixel itself.
        const int32_t sourceWidth = 1 + static_cast<int32_t>(random() % 50);
        const int32_t sourceHeight = 1 + static_cast<int32_t>(random() % 6);
        TestImage source(sourceWidth, sourceHeight, format, random() % 16);
        randomizeBytes(source, random);
        BlitTransform transform;
        transform.sourceRect.left = static_cast<int32_t>(random() % sourceWidth);
        transform.sourceRect.top = static_cast<int32_t>(random() % sourceHeight);
        // The right edge lies in left + 1 to the source width, so the rect is never empty. For
        // width 10 and left 7, that is 8–10.
        transform.sourceRect.right =
            transform.sourceRect.left + 1 + static_cast<int32_t>(random() % (sourceWidth - transform.sourceRect.left));
        transform.sourceRect.bottom =
            transform.sourceRect.top + 1 + static_cast<int32_t>(random() % (sourceHeight - transform.sourceRect.top));
        transform.filter = static_cast<Filter>(random() % 2);
        transform.flip = static_cast<Flip>(random() % 4);
        if (random() % 2 == 0) transform.tint = randomColor(random);
        // Targets of 1–70 columns at four alignments, so vector bodies meet every column count
        // with heads and tails.
        const int32_t width = 1 + static_cast<int32_t>(random() % 70);
        const int32_t height = 1 + static_cast<int32_t>(random() % 5);
        TestImage actual(width, height, PixelFormat::Bgrx32, 4 * (random() % 4));
        randomizeBytes(actual, random);
        TestImage expected = actual;
        // The rect may start up to 5 columns left of the target and up to 2 rows above it, and it
        // may end past the target's far edges.
        Rect rect{static_cast<int32_t>(random() % (width + 10)) - 5, static_cast<int32_t>(random() % (height + 4)) - 2,
                  0, 0};
        rect.right = rect.left + 1 + static_cast<int32_t>(random() % 90);
        rect.bottom = rect.top + 1 + static_cast<int32_t>(random() % 7);
        const BlendMode mode = randomMode(random);
        const uint8_t opacity = randomOpacity(random);
        // A clip and an offset from the shared requests; the rect stays wide.
        const Placement placement = randomPlacement(random, width, height);
        const ClipContext* context = placement.contextOrNull();

        // Both calls get the same request, and expected holds a copy of actual's bytes taken
        // before either draw.
        blitTransformed(GetParam(), context, source, actual, mode, rect, transform, opacity);
        modelTransformedBlit(context, source, expected, mode, rect, transform, opacity);
        const std::string difference = compareTargets(expected, actual);
        ASSERT_TRUE(difference.empty()) << "iteration " << iteration << ": format " << int(format) << " source "
                                        << sourceWidth << "x" << sourceHeight << " rect "
                                        << describe(transform.sourceRect) << " filter " << int(transform.filter)
                                        << " flip " << int(transform.flip) << ", mode " << int(mode) << ", opacity "
                                        << int(opacity) << ", rect " << describe(rect) << ", context "
                                        << describe(context) << ", target " << width << "x" << height << ": "
                                        << difference;
    }
}

// The wider paths against the portable one on a sprite-sized request, where
// every register of every body is full.
TEST_P(TransformedBlitOnPath, DrawsThePortablePathsBytes) {
    std::mt19937 random(31);
    // 128 × 96 Bgra32 at alignment 4, so whole vectors of source pixels load on the wider paths.
    TestImage source(128, 96, PixelFormat::Bgra32, 4);
    randomizeBytes(source, random);
    // A double-size rect, a half-size one at the origin, and 175 × 131, whose factors are not
    // whole; all fit in the 260 × 200 target.
    for (const Rect& rect : {Rect{3, 2, 259, 194}, Rect{0, 0, 64, 48}, Rect{1, 5, 176, 136}})
        for (const Filter filter : {Filter::Nearest, Filter::Bilinear})
            for (const Flip flip : {Flip::None, Flip::Horizontal}) {
                // An opaque, non-neutral tint with opacity 200, so the tint and opacity steps run
                // on every path.
                const BlitTransform transform = transformOf({0, 0, 128, 96}, filter, flip, Color::rgb(250, 128, 9));
                TestImage portable = makeTarget(260, 200);
                TestImage actual = makeTarget(260, 200);
                blitTransformed(KernelPath::Portable, nullptr, source, portable, BlendMode::Normal, rect, transform,
                                200);
                // When the parameter is the portable path itself, this repeats its own draw and
                // passes trivially.
                blitTransformed(GetParam(), nullptr, source, actual, BlendMode::Normal, rect, transform, 200);
                EXPECT_EQ(compareTargets(portable, actual), "") << describe(rect) << " filter " << int(filter);
            }
}

// Each thread samples into scratch of its own: two threads drawing different
// requests from one source at once draw what each draws alone.
TEST_P(TransformedBlitOnPath, ThreadsDrawAtOnce) {
    // Twenty repeated draws per thread make it likelier that the two threads' work overlaps in
    // time.
    constexpr int kDraws = 20;
    // An Image: a TestImage counts its locks, which two threads may not do at once.
    std::mt19937 random(3);
    Image source(61, 37, PixelFormat::Bgra32);
    // Random source bytes written through lock(), covering 61 × 4 × 37 bytes.
    for (int32_t i = 0; i < 61 * 4 * 37; ++i) source.lock()[i] = static_cast<uint8_t>(random());
    // The two requests differ in filter, flip, tint and source rect, so any scratch shared between
    // threads would show up as a wrong pixel.
    const BlitTransform transforms[2] = {transformOf({0, 0, 61, 37}, Filter::Bilinear, Flip::Horizontal),
                                         transformOf({5, 3, 40, 30}, Filter::Nearest, Flip::None, Color::rgb(1, 2, 3))};
    // Both rects run past the 140 × 80 targets, so the draws are also clipped.
    const Rect rects[2] = {{0, 0, 150, 90}, {-3, 2, 97, 57}};
    std::vector<TestImage> alone, together;
    for (int t = 0; t < 2; ++t) {
        alone.push_back(makeTarget(140, 80));
        together.push_back(makeTarget(140, 80));
        // Opacity 200 blends each draw over the last, so the result depends on the number of
        // draws. Both runs give each target exactly kDraws draws in order.
        for (int i = 0; i < kDraws; ++i)
            blitTransformed(GetParam(), nullptr, source, alone[t], BlendMode::Normal, rects[t], transforms[t], 200);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kDraws; ++i)
                blitTransformed(GetParam(), nullptr, source, together[t], BlendMode::Normal, rects[t], transforms[t],
                                200);
        });
    // Every thread joins before the comparisons read the targets.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 2; ++t) EXPECT_EQ(compareTargets(alone[t], together[t]), "") << "thread " << t;
}

// Instantiated once for each path in supportedPaths(), with test names from pathName.
INSTANTIATE_TEST_SUITE_P(Paths, TransformedBlitOnPath, ::testing::ValuesIn(supportedPaths()), pathName);

}  // namespace
}  // namespace tessary::test
