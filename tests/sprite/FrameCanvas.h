#pragma once
// A full-size picture that frames are presented into, band by band, as the
// screen does: what the sprite tests compare instead of the window.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <tessary/pixel/Image.h>
#include <tessary/sprite/SpriteDrawer.h>

namespace tessary {
namespace testing {

class FrameCanvas {
public:
    // Every pixel starts as `initial` (0x00RRGGBB).
    FrameCanvas(const SpriteDrawer& drawer, uint32_t initial)
        : width_(static_cast<int32_t>(drawer.getWidth())),
          pixels_(std::size_t(drawer.getWidth()) * drawer.getHeight(), initial),
          band_(width_, static_cast<int32_t>(drawer.getBandHeight()), PixelFormat::Bgra32) {}

    // Draws every dirty band of the open frame into one band image, which
    // holds junk beforehand so that a pixel the frame leaves undefined shows,
    // and copies the band's dirty rectangle into the picture.
    void presentOpenFrame(const SpriteDrawer& drawer) {
        const int32_t bandHeight = static_cast<int32_t>(drawer.getBandHeight());
        for (uint32_t band = 0; band < drawer.getBandCount(); ++band) {
            const Rect dirty = drawer.getBandDirtyRect(band);
            if (isEmpty(dirty)) continue;
            std::memset(band_.lock(), 0xA5, std::size_t(band_.getPitch()) * std::size_t(bandHeight));
            drawer.drawBand(band, band_);
            const int32_t bandTop = static_cast<int32_t>(band) * bandHeight;
            for (int32_t y = dirty.top; y < dirty.bottom; ++y) {
                const uint8_t* row = band_.lock() + std::ptrdiff_t(y - bandTop) * band_.getPitch();
                for (int32_t x = dirty.left; x < dirty.right; ++x) {
                    const uint8_t* p = row + std::ptrdiff_t(x) * 4;
                    pixels_[index(x, y)] = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
                }
            }
        }
    }

    // One whole frame: open, present, close.
    void composeFrame(SpriteDrawer& drawer) {
        drawer.beginFrame();
        presentOpenFrame(drawer);
        drawer.endFrame();
    }

    uint32_t getPixel(int32_t x, int32_t y) const { return pixels_[index(x, y)]; }
    const std::vector<uint32_t>& getPixels() const { return pixels_; }

private:
    std::size_t index(int32_t x, int32_t y) const { return std::size_t(y) * std::size_t(width_) + std::size_t(x); }

    int32_t width_;
    std::vector<uint32_t> pixels_;
    Image band_;
};

// Equal pictures of one width, or the first pixel that differs and how.
inline ::testing::AssertionResult samePictures(const std::vector<uint32_t>& actual,
                                               const std::vector<uint32_t>& expected, int32_t width) {
    if (actual.size() != expected.size()) return ::testing::AssertionFailure() << "the sizes differ";
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] == expected[i]) continue;
        return ::testing::AssertionFailure() << "pixel (" << i % std::size_t(width) << ", " << i / std::size_t(width)
                                             << "): " << std::hex << actual[i] << " instead of " << expected[i];
    }
    return ::testing::AssertionSuccess();
}

}  // namespace testing
}  // namespace tessary
