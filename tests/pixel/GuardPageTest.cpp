// Images fenced by an inaccessible page. After the last row: a source's
// allocation ends 15 bytes after it, and the vector bodies may read into that
// slack, never past it; a target's ends with its last pixel, and no path may
// read or write past it. Before the first row: the AVX-512 heads set their
// registers back before the first pixel and rely on masks to touch none of
// the bytes there. Any fault shows at once.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <tessary/pixel/Blit.h>
#include <tessary/pixel/Color.h>
#include <tessary/pixel/Fill.h>
#include <tessary/pixel/IImage.h>
#include <tessary/pixel/Image.h>
#include <tessary/pixel/KernelPath.h>
#include "EveryPath.h"
#include "FencedImage.h"
#include "TestImage.h"

namespace tessary::test {
namespace {

TEST(GuardedSource, NoPathReadsPastTheSlack) {
    for (const KernelPath path : supportedPaths()) {
        for (int32_t f = 0; f < kPixelFormatCount; ++f) {
            const auto format = static_cast<PixelFormat>(f);
            for (int32_t width = 1; width <= 40; ++width) {
                const FencedImage source(width, 2, format, Fence::After, Image::kSlackBytes);
                // Every target alignment, so that the last group of 8 ends on
                // the last source pixel in some of them.
                for (std::size_t alignment = 0; alignment < 16; alignment += 4) {
                    TestImage target(48, 2, PixelFormat::Bgrx32, alignment);
                    for (const uint8_t opacity : {uint8_t{255}, uint8_t{100}}) {
                        blit(path, {0, 0}, nullptr, source, target, BlendMode::Add, {0, 0, width, 2}, opacity);
                        blit(path, {0, 0}, nullptr, source, target, BlendMode::Normal, {1, 0, width + 1, 2}, opacity);
                    }
                    // Only the source's last row and its right part.
                    blit(path, {width / 2, 1}, nullptr, source, target, BlendMode::Normal, {3, 0, 3 + width, 1}, 255);
                }
            }
        }
    }
    SUCCEED();
}

// The source's first pixel right after the fence, drawn to targets at every
// alignment, from its first column and from the next: heads of 1 to 3 pixels
// before an aligned body, and rows of every width up to 24 (short, narrow
// and wide rows).
TEST(GuardedSource, NoPathReadsBeforeTheFirstPixel) {
    for (const KernelPath path : supportedPaths()) {
        for (int32_t f = 0; f < kPixelFormatCount; ++f) {
            for (int32_t width = 1; width <= 24; ++width) {
                const FencedImage source(width, 2, static_cast<PixelFormat>(f), Fence::Before, 0);
                for (std::size_t alignment = 0; alignment < 16; alignment += 4) {
                    TestImage target(32, 2, PixelFormat::Bgrx32, alignment);
                    for (const uint8_t opacity : {uint8_t{255}, uint8_t{100}}) {
                        blit(path, {0, 0}, nullptr, source, target, BlendMode::Add, {0, 0, width, 2}, opacity);
                        blit(path, {0, 0}, nullptr, source, target, BlendMode::Normal, {1, 0, width + 1, 2}, opacity);
                    }
                }
            }
        }
    }
    SUCCEED();
}

// Every member of both families over a target whose first or last pixel
// touches the fence, at every width up to 40 (so at every row alignment the
// mapping gives), also where the opaque fill stores one run of 64 pixels and
// more. A target fenced before starts 0 to 12 bytes after the fence, so that
// its first row has heads of every length.
TEST(GuardedTarget, NoPathTouchesMemoryOutsideItsPixels) {
    struct Fencing {
        Fence fence;
        std::size_t gap;
    };
    const Fencing fencings[] = {
        {Fence::After, 0}, {Fence::Before, 0}, {Fence::Before, 4}, {Fence::Before, 8}, {Fence::Before, 12}};
    for (const KernelPath path : supportedPaths()) {
        for (const Fencing& fencing : fencings) {
            for (int32_t width = 1; width <= 40; ++width) {
                FencedImage target(width, 3, PixelFormat::Bgrx32, fencing.fence, fencing.gap);
                const Rect whole{0, 0, width, 3};
                const Rect rightPart{width / 2, 1, width + 5, 8};
                const Rect leftPart{-3, -2, width / 2 + 1, 2};
                for (int32_t m = 0; m < kBlendModeCount; ++m) {
                    const auto mode = static_cast<BlendMode>(m);
                    for (const uint8_t opacity : {uint8_t{255}, uint8_t{100}}) {
                        for (const Color& color : {Color::rgb(200, 10, 60), Color::rgba(200, 10, 60, 90)})
                            for (const Rect& rect : {whole, rightPart, leftPart})
                                fill(path, color, nullptr, target, mode, rect, opacity);
                        for (int32_t f = 0; f < kPixelFormatCount; ++f) {
                            const TestImage source(width + 5, 8, static_cast<PixelFormat>(f));
                            blit(path, {0, 0}, nullptr, source, target, mode, whole, opacity);
                            blit(path, {1, 1}, nullptr, source, target, mode, rightPart, opacity);
                            blit(path, {1, 1}, nullptr, source, target, mode, leftPart, opacity);
                        }
                    }
                }
            }
        }
    }
    SUCCEED();
}

#if defined(__SANITIZE_ADDRESS__)
#define TESSARY_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARY_TEST_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(TESSARY_TEST_ADDRESS_SANITIZER)
// Under AddressSanitizer every store is checked, the long opaque runs
// included: a target claiming a row more than its buffer holds is reported
// when one run of 400 pixels (not a byte-repeating colour) runs past it.
TEST(SanitizedStoresDeathTest, AnOpaqueRunPastItsBufferIsReported) {
    EXPECT_DEATH(
        {
            Image target(100, 4, 400, ByteBuffer(new uint8_t[400 * 3]));
            fill(Color::rgb(1, 2, 3), nullptr, target, BlendMode::Normal, {0, 0, 100, 4}, 255);
        },
        "heap-buffer-overflow");
}
#endif

}  // namespace
}  // namespace tessary::test
