// Transformed blits next to an inaccessible page. The sampling reads exactly
// the source pixels it weighs, so a source without any slack, and right after
// the fence, is enough for a
// request that is scaled, flipped horizontally or tinted (an unscaled one is
// the blit, which keeps its own slack rule); a target's last pixel is the
// last byte any path touches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <tessary/pixel/KernelPath.h>
#include <tessary/pixel/TransformedBlit.h>
#include "EveryPath.h"
#include "FencedImage.h"
#include "TestImage.h"
#include "TransformModel.h"

namespace tessary::test {
namespace {

TEST(GuardedTransformedSource, SamplingReadsNoBytePastTheLastPixel) {
    for (const KernelPath path : supportedPaths()) {
        for (int32_t f = 0; f < kPixelFormatCount; ++f) {
            const auto format = static_cast<PixelFormat>(f);
            for (int32_t width = 1; width <= 33; ++width)
                for (const Fence fence : {Fence::After, Fence::Before}) {
                    const FencedImage source(width, 3, format, fence, 0);
                    // The whole image, its first and last pixel next to the
                    // fence, and its bottom right part.
                    for (const Rect& sourceRect : {Rect{0, 0, width, 3}, Rect{width / 2, 1, width, 3}}) {
                        const int32_t sw = sourceRect.right - sourceRect.left;
                        for (const Filter filter : {Filter::Nearest, Filter::Bilinear}) {
                            TestImage target(80, 8, PixelFormat::Bgrx32);
                            const Rect scaled[] = {{1, 0, 2 * sw + 3, 7}, {0, 1, std::max(1, sw / 2), 2}};
                            for (const Rect& rect : scaled)
                                blitTransformed(path, nullptr, source, target, BlendMode::Normal, rect,
                                                transformOf(sourceRect, filter, Flip::Both, Color::gray(255)), 255);
                            const Rect unscaled{3, 0, 3 + sw, 3};
                            blitTransformed(path, nullptr, source, target, BlendMode::Add, unscaled,
                                            transformOf(sourceRect, filter, Flip::Horizontal, Color::gray(255)), 100);
                            blitTransformed(path, nullptr, source, target, BlendMode::Normal, unscaled,
                                            transformOf(sourceRect, filter, Flip::None, Color::rgb(9, 200, 255)), 255);
                        }
                    }
                }
        }
    }
    SUCCEED();
}

// Nearest at exactly half the size, the blit kernels read every other pixel
// of the last two rows up to the very last one (or from it, mirrored): at
// every row width and target alignment, narrow rows and wide ones with
// heads and tails.
TEST(GuardedTransformedSource, HalvingReadsNoBytePastTheLastPixel) {
    for (const KernelPath path : supportedPaths()) {
        for (const PixelFormat format : {PixelFormat::Bgra32, PixelFormat::Bgrx32})
            for (int32_t width = 2; width <= 80; ++width)
                for (const Fence fence : {Fence::After, Fence::Before}) {
                    const FencedImage source(width, 3, format, fence, 0);
                    TestImage target(48, 2, PixelFormat::Bgrx32);
                    for (const Flip flip : {Flip::None, Flip::Both})
                        for (int32_t x = 0; x < 4; ++x)
                            blitTransformed(
                                path, nullptr, source, target, BlendMode::Add, {x, 1, x + width / 2, 2},
                                transformOf({width % 2, 1, width, 3}, Filter::Nearest, flip, Color::rgb(200, 255, 90)),
                                200);
                }
    }
    SUCCEED();
}

TEST(GuardedTransformedTarget, NoPathTouchesMemoryPastTheLastPixel) {
    for (const KernelPath path : supportedPaths()) {
        for (int32_t width = 1; width <= 40; ++width) {
            FencedImage target(width, 3, PixelFormat::Bgrx32, Fence::After, 0);
            for (int32_t f = 0; f < kPixelFormatCount; ++f) {
                const TestImage source(7, 5, static_cast<PixelFormat>(f));
                for (const Filter filter : {Filter::Nearest, Filter::Bilinear}) {
                    const BlitTransform transform =
                        transformOf({0, 0, 7, 5}, filter, Flip::Vertical, Color::rgba(200, 100, 50, 128));
                    blitTransformed(path, nullptr, source, target, BlendMode::Multiply, {-2, -1, width + 9, 3},
                                    transform, 255);
                    blitTransformed(path, nullptr, source, target, BlendMode::Normal, {width / 2, 1, width + 1, 9},
                                    transform, 140);
                }
            }
        }
    }
    SUCCEED();
}

}  // namespace
}  // namespace tessary::test
