// fill: placement, the members' arithmetic, the requests that draw nothing,
// and every kernel path against the per-pixel model.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <tessary/pixel/ChannelMath.h>
#include <tessary/pixel/Fill.h>
#include <tessary/pixel/KernelPath.h>
#include "EveryPath.h"
#include "PixelModel.h"
#include "RandomRequests.h"
#include "TestImage.h"

namespace tessary::test {
namespace {

// Background byte. changedArea compares it on all four bytes, so a fill that writes the fourth
// byte also counts as a change.
constexpr uint8_t kBackground = 0x5A;

// Every byte of every row up to the pitch starts as background.
TestImage makeTarget(int32_t width, int32_t height, std::size_t alignment = 0) {
    TestImage target(width, height, PixelFormat::Bgrx32, alignment);
    std::fill(target.data(), target.data() + target.getPitch() * height, kBackground);
    return target;
}

// The rect of pixels whose bytes differ from the background, or empty.
Rect changedArea(const TestImage& target) {
    Rect changed{};
    // Marks whether a changed pixel has been seen. The first one seeds the box, so Rect{} comes
    // back when none was.
    bool any = false;
    for (int32_t y = 0; y < target.getHeight(); ++y)
        for (int32_t x = 0; x < target.getWidth(); ++x) {
            const uint8_t* p = target.pixel(x, y);
            if (p[0] == kBackground && p[1] == kBackground && p[2] == kBackground && p[3] == kBackground) continue;
            if (!any) changed = Rect{x, y, x + 1, y + 1};
            // Right and bottom exclusive, like every Rect here.
            changed = Rect{std::min(changed.left, x), std::min(changed.top, y), std::max(changed.right, x + 1),
                           std::max(changed.bottom, y + 1)};
            any = true;
        }
    return changed;
}

// One instance per supported path.
class FillOnPath : public ::testing::TestWithParam<KernelPath> {};

// --- placement ---------------------------------------------------------------

struct PlacementCase {
    const char* name;
    // When false the fill gets nullptr and `context` is ignored.
    bool withContext;
    ClipContext context;
    Rect rect;
    Rect expected;  // empty: nothing drawn
};

// In "offset moves the rect", offset (3, 1) turns {2, 1, 6, 3} into {5, 2, 9, 4} inside the clip.
// A clip whose left edge equals the rect's right edge shares no pixel with it. An empty clip such
// as {5, 5, 5, 9} leaves the rect as it is.
TEST_P(FillOnPath, PlacesAndClipsTheRect) {
    // INT32_MAX - 4 plus an offset of INT32_MAX exceeds int32, and nothing may be drawn. The
    // target cuts a rect from INT32_MIN down to {0, 0, 2, 3}. The last offset brings x =
    // 2000000001 back to 1.
    const PlacementCase cases[] = {
        {"offset moves the rect", true, {{0, 0, 12, 5}, {3, 1}}, {2, 1, 6, 3}, {5, 2, 9, 4}},
        {"clip cuts the left edge", true, {{4, 0, 12, 5}, {0, 0}}, {2, 1, 6, 3}, {4, 1, 6, 3}},
        {"clip that only touches", true, {{6, 0, 9, 5}, {0, 0}}, {2, 1, 6, 3}, {}},
        {"clip that misses", true, {{8, 0, 12, 5}, {0, 0}}, {2, 1, 6, 3}, {}},
        {"empty clip does not clip", true, {{5, 5, 5, 9}, {0, 0}}, {2, 1, 6, 3}, {2, 1, 6, 3}},
        {"target bounds clip", false, {}, {-3, -1, 4, 2}, {0, 0, 4, 2}},
        {"beyond the target", false, {}, {12, 0, 20, 5}, {}},
        {"empty rect without context", false, {}, {3, 1, 3, 4}, {}},
        {"empty rect with a context", true, {{0, 0, 12, 5}, {0, 0}}, {3, 1, 3, 4}, {}},
        {"empty rect with an empty clip", true, {{0, 0, 0, 0}, {1, 1}}, {3, 1, 8, 1}, {}},
        {"inverted rect", false, {}, {6, 1, 2, 4}, {}},
        {"offset saturates far away", true, {{0, 0, 0, 0}, {INT32_MAX, 0}}, {INT32_MAX - 4, 0, INT32_MAX, 5}, {}},
        {"far negative rect reaching in", false, {}, {INT32_MIN, INT32_MIN, 2, 3}, {0, 0, 2, 3}},
        {"far offset back into view",
         true,
         {{0, 0, 0, 0}, {-2000000000, 0}},
         {2000000001, 1, 2000000003, 2},
         {1, 1, 3, 2}},
    };
    for (const PlacementCase& c : cases) {
        TestImage target = makeTarget(12, 5);
        // rgb(1, 2, 3) is opaque at opacity 255 and its bytes differ from 0x5A, so every covered
        // pixel shows as changed.
        fill(GetParam(), Color::rgb(1, 2, 3), c.withContext ? &c.context : nullptr, target, BlendMode::Normal, c.rect,
             255);
        EXPECT_EQ(changedArea(target), c.expected) << c.name << ": got " << describe(changedArea(target));
        // Locks must balance even in the cases that draw nothing.
        EXPECT_EQ(target.writeLocks(), target.writeUnlocks()) << c.name;
    }
}

// Color::rgb takes red first, while target bytes are blue first. Rect {1, 0, 19, 2} covers columns
// 1 to 18 of rows 0 and 1.
TEST_P(FillOnPath, OpaqueRgbLandsAsBlueGreenRedBytes) {
    TestImage target = makeTarget(20, 3);
    fill(GetParam(), Color::rgb(0x11, 0x22, 0x33), nullptr, target, BlendMode::Normal, {1, 0, 19, 2}, 255);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const bool inside = x >= 1 && x <= 18 && y <= 1;
            const uint8_t* p = target.pixel(x, y);
            const std::vector<uint8_t> got(p, p + 3);
            const std::vector<uint8_t> want = inside ? std::vector<uint8_t>{0x33, 0x22, 0x11}
                                                     : std::vector<uint8_t>{kBackground, kBackground, kBackground};
            EXPECT_EQ(got, want) << "pixel (" << x << ", " << y << ")";
        }
}

TEST_P(FillOnPath, ExactHeadAndTailRoundDifferentlyFromTheVectorBody) {
    // Rows start on a 16-byte boundary: columns 1-3 are the head, 4-11 one
    // group of 8, 12-15 the tail. 101 over 99 at weight 128 is 100 exact, 99 split.
    TestImage target(16, 1, PixelFormat::Bgrx32, 0);
    // All 64 bytes, four per pixel across 16 pixels, start at 99.
    std::fill(target.data(), target.data() + 64, 99);
    // The rect starts at column 1, leaving column 0 to show that nothing before the rect is
    // touched.
    fill(GetParam(), Color::rgb(101, 101, 101), nullptr, target, BlendMode::Normal, {1, 0, 16, 1}, 128);
    for (int32_t x = 0; x < 16; ++x) {
        // Column 0 lies outside the rect. The body, 4 to 11, gets the split rounding; the head, 1
        // to 3, and the tail, 12 to 15, get the exact rounding.
        const int expected = x == 0 ? 99 : (x >= 4 && x <= 11) ? 99 : 100;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(target.pixel(x, 0)[c], expected) << "column " << x << " channel " << c;
    }
}

// --- arithmetic of the members -----------------------------------------------

struct PixelCase {
    const char* name;
    Color color;
    BlendMode mode;
    uint8_t opacity;
    uint8_t destination[3];  // blue, green, red
    uint8_t expected[3];
};

// Add saturates at 255 (200 + 100, 200 + 55). Subtract takes the fill level from the destination
// and floors at 0 (50 - 100 gives 0, 150 - 100 gives 50). Multiply fits d × s / 255 rounded down,
// where 255 × 128 / 255 gives 128. In "add under opacity" the saturated sum is reached only
// 100/255 of the way: blue goes from 100 towards 255 and stops at 160.
TEST_P(FillOnPath, SinglePixelResults) {
    const PixelCase cases[] = {
        {"translucent rgba over",
         Color::rgba(200, 100, 50, 128),
         BlendMode::Normal,
         255,
         {253, 230, 241},
         {150, 164, 220}},
        {"add saturates", Color::gray(200), BlendMode::Add, 255, {100, 55, 0}, {255, 255, 200}},
        {"subtract floors at 0", Color::gray(100), BlendMode::Subtract, 255, {50, 100, 150}, {0, 0, 50}},
        {"multiply by white keeps", Color::gray(255), BlendMode::Multiply, 255, {7, 128, 250}, {7, 128, 250}},
        {"multiply by 128", Color::gray(128), BlendMode::Multiply, 255, {200, 0, 255}, {100, 0, 128}},
        {"inverse multiply by black inverts",
         Color::gray(0),
         BlendMode::InverseMultiply,
         255,
         {0, 100, 255},
         {255, 155, 0}},
        {"inverse multiply by white gives black",
         Color::gray(255),
         BlendMode::InverseMultiply,
         255,
         {0, 100, 255},
         {0, 0, 0}},
        {"inverse multiply 100 over 200",
         Color::gray(100),
         BlendMode::InverseMultiply,
         255,
         {200, 200, 200},
         {33, 33, 33}},
        {"rgba with alpha 255 is opaque", Color::rgba(9, 8, 7, 255), BlendMode::Normal, 255, {1, 1, 1}, {7, 8, 9}},
        {"opacity only", Color::rgb(255, 0, 0), BlendMode::Normal, 128, {255, 0, 0}, {126, 0, 128}},
        {"alpha and opacity combine exactly",
         Color::rgba(50, 100, 200, 169),
         BlendMode::Normal,
         182,
         {10, 20, 30},
         {99, 57, 39}},
        {"add under opacity", Color::gray(200), BlendMode::Add, 100, {100, 10, 250}, {160, 88, 251}},
        {"gray alpha level", Color::grayAlpha(90, 64), BlendMode::Normal, 255, {10, 20, 30}, {30, 37, 45}},
    };
    for (const PixelCase& c : cases) {
        TestImage target = makeTarget(1, 1);
        // Only blue, green and red are set; the fourth byte stays background.
        std::copy(c.destination, c.destination + 3, target.pixel(0, 0));
        // The rect is exactly the one pixel, with no context.
        fill(GetParam(), c.color, nullptr, target, c.mode, {0, 0, 1, 1}, c.opacity);
        const std::vector<uint8_t> got(target.pixel(0, 0), target.pixel(0, 0) + 3);
        EXPECT_EQ(got, std::vector<uint8_t>(c.expected, c.expected + 3)) << c.name;
    }
}

struct NothingCase {
    const char* name;
    Color color;
    BlendMode mode;
    uint8_t opacity;
};

// Alpha 0 must draw nothing in any mode, Add included, and so must opacity 0. Blend mode values 5
// and -1, made by casts, must be turned away as well.
TEST_P(FillOnPath, RequestsThatDrawNothing) {
    const NothingCase cases[] = {
        {"gray alpha with alpha 0", Color::grayAlpha(200, 0), BlendMode::Normal, 255},
        {"rgba with alpha 0", Color::rgba(200, 1, 2, 0), BlendMode::Add, 128},
        {"opacity 0", Color::rgb(1, 2, 3), BlendMode::Normal, 0},
        {"mode 5", Color::rgb(1, 2, 3), static_cast<BlendMode>(5), 255},
        {"mode -1", Color::rgb(1, 2, 3), static_cast<BlendMode>(-1), 255},
    };
    for (const NothingCase& c : cases) {
        TestImage target = makeTarget(20, 3);
        // A full-target rect, so any write would show in changedArea.
        fill(GetParam(), c.color, nullptr, target, c.mode, {0, 0, 20, 3}, c.opacity);
        EXPECT_TRUE(isEmpty(changedArea(target))) << c.name;
    }
}

TEST_P(FillOnPath, TargetWithoutPixelsIsLeftAlone) {
    // Three shapes without pixels, 0 × 0 included.
    for (const auto& size : {std::pair{0, 4}, std::pair{4, 0}, std::pair{0, 0}}) {
        // The fifth argument, the pitch, is 16 even though no pixel exists.
        TestImage target(size.first, size.second, PixelFormat::Bgrx32, 0, 16);
        const std::vector<uint8_t> before(target.data(), target.data() + 64);
        const ClipContext anywhere{{0, 0, 0, 0}, {0, 0}};
        // An empty clip with zero offset does not clip, and the rect reaches past every edge, so
        // only the target's size can stop the fill.
        fill(GetParam(), Color::gray(1), &anywhere, target, BlendMode::Normal, {-5, -5, 5, 5}, 255);
        EXPECT_EQ(std::vector<uint8_t>(target.data(), target.data() + 64), before);
        // A target without pixels must not even be locked.
        EXPECT_EQ(target.writeLocks(), 0);
    }
}

// --- every member against the model ------------------------------------------

TEST_P(FillOnPath, MatchesTheModelOverRandomRequests) {
    // Fixed seed, so a failing iteration reproduces from the message below.
    std::mt19937 random(20240611);
    for (int iteration = 0; iteration < 6000; ++iteration) {
        // Widths 1 to 40 and heights 1 to 3, with rows starting at offsets 0, 4, 8 or 12.
        const int32_t width = 1 + static_cast<int32_t>(random() % 40);
        const int32_t height = 1 + static_cast<int32_t>(random() % 3);
        const std::size_t alignment = 4 * (random() % 4);
        TestImage actual(width, height, PixelFormat::Bgrx32, alignment);
        randomizeBytes(actual, random);
        // The copy is taken before either draw, so fill and model start from the same random
        // bytes.
        TestImage expected = actual;
        const Color color = randomColor(random);
        const BlendMode mode = randomMode(random);
        const uint8_t opacity = randomOpacity(random);
        const Placement at = randomPlacement(random, width, height);

        fill(GetParam(), color, at.contextOrNull(), actual, mode, at.rect, opacity);
        // Same inputs as the fill; the model's result is the reference.
        modelFill(color, at.contextOrNull(), expected, mode, at.rect, opacity);
        const std::string difference = compareTargets(expected, actual);
        // The message prints the colour's kind and all four components, since the kind decides how
        // they are read.
        ASSERT_TRUE(difference.empty()) << "fill colour kind " << int(color.kind) << " components "
                                        << int(color.components[0]) << " " << int(color.components[1]) << " "
                                        << int(color.components[2]) << " " << int(color.components[3]) << ", mode "
                                        << int(mode) << ", opacity " << int(opacity) << ", rect " << describe(at.rect)
                                        << ", context " << describe(at.contextOrNull()) << ", target " << width << "x"
                                        << height << " at +" << alignment << ": " << difference;
    }
}

// One instance per path that supportedPaths() reports, named by pathName.
INSTANTIATE_TEST_SUITE_P(Paths, FillOnPath, ::testing::ValuesIn(supportedPaths()), pathName);

}  // namespace
}  // namespace tessary::test
