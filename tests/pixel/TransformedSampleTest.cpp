// sampleTransformed: the single sample that picking asks for is the one the
// model of blitTransformed mixes there, at every position of scaled, flipped
// and tinted requests of every source format.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>

#include <tessary/pixel/ChannelMath.h>
#include <tessary/pixel/TransformedBlit.h>
#include "RandomRequests.h"
#include "TestImage.h"
#include "TransformModel.h"
#include "pixel/TransformedSample.h"

namespace tessary::test {
namespace {

// The model's sample at (column, row), tinted, byte 3 the alpha it carries.
uint32_t modelTintedSample(const TestImage& source, const BlitTransform& transform, int32_t width, int32_t height,
                           int32_t column, int32_t row) {
    // The flip is read as bits: bit 0 mirrors the column axis and bit 1 the row axis, as the two
    // modelAxis calls below take them.
    const Rect& sr = transform.sourceRect;
    const auto flip = static_cast<int>(transform.flip);
    // Each axis is modelled on its own, the column over the source rect's width into the target
    // width and the row over its height into the target height, so scaling or mirroring one axis
    // leaves the other unchanged.
    const AxisSample u = modelAxis(column, sr.right - sr.left, width, (flip & 1) != 0, transform.filter);
    const AxisSample v = modelAxis(row, sr.bottom - sr.top, height, (flip & 2) != 0, transform.filter);
    SampleBytes s = modelSample(source, sr, u, v);
    // Tinting is told whether the source format carries alpha, so formats with and without alpha
    // can tint differently.
    modelTint(s, transform.tint, hasAlpha(source.getFormat()));
    uint32_t pixel = 0;
    // Byte 0 lands in the lowest bits and byte 3 in the highest: bytes {1, 2, 3, 4} pack to
    // 0x04030201.
    for (int c = 0; c < 4; ++c) pixel |= uint32_t(s.byte[c]) << (8 * c);
    return pixel;
}

TEST(TransformedSample, EveryPositionIsTheModelsSample) {
    struct Geometry {
        const char* name;
        Rect sourceRect;
        int32_t width;
        int32_t height;
    };
    // A 7 by 5 rect drawn at 7 by 5, enlarging, shrinking, a single source pixel spread over 5 by
    // 4, and the whole 11 by 7 source collapsed to one pixel.
    const Geometry geometries[] = {
        {"1:1", {2, 1, 9, 6}, 7, 5},           {"scaled up", {0, 0, 5, 3}, 13, 8},
        {"scaled down", {1, 0, 11, 7}, 4, 3},  {"one pixel stretched", {3, 2, 4, 3}, 5, 4},
        {"to one pixel", {0, 0, 11, 7}, 1, 1},
    };
    // An opaque gray, an opaque colour, a colour with partial alpha and a gray with zero alpha.
    const Color tints[] = {Color::gray(255), Color::rgb(255, 128, 0), Color::rgba(90, 255, 200, 77),
                           Color::grayAlpha(255, 0)};
    // A fixed seed makes every source, and so every failure, repeat from run to run.
    std::mt19937 random(17);
    for (int32_t f = 0; f < kPixelFormatCount; ++f) {
        TestImage source(11, 7, static_cast<PixelFormat>(f), random() % 16);
        randomizeBytes(source, random);
        for (const Geometry& g : geometries)
            for (const Filter filter : {Filter::Nearest, Filter::Bilinear})
                for (const Flip flip : {Flip::None, Flip::Horizontal, Flip::Vertical, Flip::Both})
                    for (const Color& tint : tints) {
                        const BlitTransform transform = transformOf(g.sourceRect, filter, flip, tint);
                        for (int32_t row = 0; row < g.height; ++row)
                            for (int32_t column = 0; column < g.width; ++column) {
                                // ASSERT stops at the first mismatch, and the message names the
                                // geometry, format, filter, flip, packed tint and position, enough
                                // to replay that one sample.
                                ASSERT_EQ(sampleTransformed(source, transform, g.width, g.height, column, row),
                                          modelTintedSample(source, transform, g.width, g.height, column, row))
                                    << g.name << ": format " << f << ", filter " << int(filter) << ", flip "
                                    << int(flip) << ", tint " << std::hex << tint.pack() << std::dec << " at ("
                                    << column << ", " << row << ")";
                            }
                    }
    }
}

// Each case breaks exactly one field of an otherwise good request, and sampleTransformed must
// reject it with std::invalid_argument rather than read anything.
TEST(TransformedSample, RequestsBlitTransformedWouldNotDrawThrow) {
    const TestImage source(6, 4, PixelFormat::Bgra32);
    const TestImage badFormat(6, 4, static_cast<PixelFormat>(5));
    const BlitTransform good = transformOf(Rect{0, 0, 6, 4}, Filter::Bilinear);
    // The good request passes first, so the throws below come from the broken field and not from
    // the shared source or sizes.
    EXPECT_NO_THROW(sampleTransformed(source, good, 3, 3, 2, 2));
    struct Case {
        const char* name;
        const TestImage& source;
        BlitTransform transform;
        int32_t width, height, column, row;
    };
    // {2, 2, 2, 4} has zero width; {1, 0, 7, 4} reaches one column past the 6-wide source; column
    // 3 of a 3-wide target is one past the last valid column 2.
    const Case cases[] = {
        {"empty source rect", source, transformOf(Rect{2, 2, 2, 4}, Filter::Nearest), 3, 3, 0, 0},
        {"source rect past the source", source, transformOf(Rect{1, 0, 7, 4}, Filter::Nearest), 3, 3, 0, 0},
        {"unknown format", badFormat, good, 3, 3, 0, 0},
        {"unknown filter", source, transformOf(Rect{0, 0, 6, 4}, static_cast<Filter>(2)), 3, 3, 0, 0},
        {"unknown flip", source, transformOf(Rect{0, 0, 6, 4}, Filter::Nearest, static_cast<Flip>(4)), 3, 3, 0, 0},
        {"no width", source, good, 0, 3, 0, 0},
        {"column past the rect", source, good, 3, 3, 3, 0},
        {"negative row", source, good, 3, 3, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_THROW(sampleTransformed(c.source, c.transform, c.width, c.height, c.column, c.row),
                     std::invalid_argument)
            << c.name;
}

}  // namespace
}  // namespace tessary::test
