// Images followed by an inaccessible page. A source's allocation ends 15 bytes
// after its last row: the vector bodies may read into that slack, never past
// it. A target's ends with its last pixel: no path may read or write past it.
// Either fault shows at once.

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
#include "FencedImage.h"
#include "TestImage.h"

namespace tessary::test {
namespace {

TEST(GuardedSource, NoPathReadsPastTheSlack) {
    for (int32_t p = 0; p < kKernelPathCount; ++p) {
        const auto path = static_cast<KernelPath>(p);
        if (!isKernelPathSupported(path)) continue;
        for (int32_t f = 0; f < kPixelFormatCount; ++f) {
            const auto format = static_cast<PixelFormat>(f);
            for (int32_t width = 1; width <= 40; ++width) {
                const FencedImage source(width, 2, format);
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

// Every member of both families up to the target's last pixel, at every
// width up to 40 (so at every row alignment the mapping gives), also where
// the opaque fill stores one run of 64 pixels and more.
TEST(GuardedTarget, NoPathTouchesMemoryPastTheLastPixel) {
    for (int32_t p = 0; p < kKernelPathCount; ++p) {
        const auto path = static_cast<KernelPath>(p);
        if (!isKernelPathSupported(path)) continue;
        for (int32_t width = 1; width <= 40; ++width) {
            FencedImage target(width, 3, PixelFormat::Bgrx32, 0);
            const Rect whole{0, 0, width, 3};
            const Rect rightPart{width / 2, 1, width + 5, 8};
            for (int32_t m = 0; m < kBlendModeCount; ++m) {
                const auto mode = static_cast<BlendMode>(m);
                for (const uint8_t opacity : {uint8_t{255}, uint8_t{100}}) {
                    for (const Color& color : {Color::rgb(200, 10, 60), Color::rgba(200, 10, 60, 90)}) {
                        fill(path, color, nullptr, target, mode, whole, opacity);
                        fill(path, color, nullptr, target, mode, rightPart, opacity);
                    }
                    for (int32_t f = 0; f < kPixelFormatCount; ++f) {
                        const TestImage source(width + 5, 8, static_cast<PixelFormat>(f));
                        blit(path, {0, 0}, nullptr, source, target, mode, whole, opacity);
                        blit(path, {1, 1}, nullptr, source, target, mode, rightPart, opacity);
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
