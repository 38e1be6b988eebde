#pragma once
// The demo's scene as plain layers, for the benchmarks that build it without
// the demo's own files: a white background, a red square, a cascade of 50
// half-transparent images, a translucent green square and 900 additive
// flakes that fall by their speed every frame. The same generator seed gives
// every benchmark the same pixels and the same places.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <tessary/pixel/Color.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/Image.h>

namespace tessary::bench {

constexpr int32_t kDemoWidth = 800;
constexpr int32_t kDemoHeight = 620;

// An image of random bytes (the rows' padding left as allocated).
inline std::shared_ptr<Image> makeRandomImage(int32_t width, int32_t height, PixelFormat format, std::mt19937& random) {
    auto image = std::make_shared<Image>(width, height, format);
    ImageWriteLock pixels(*image);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel(format));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels.pixels() + static_cast<std::ptrdiff_t>(y) * image->getPitch();
        for (std::size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(byte(random));
    }
    return image;
}

struct DemoLayer {
    std::shared_ptr<Image> image;  // none for a filled rectangle
    Color color;
    Rect rect;  // for an image, its left and top are the position
    uint8_t opacity;
    BlendMode mode;
    int32_t speed;  // rows per frame for a falling flake, else 0
};

// Bottom first.
inline std::vector<DemoLayer> makeDemoLayers() {
    std::mt19937 random(2024);
    std::vector<DemoLayer> layers;
    layers.push_back(
        {nullptr, Color::rgb(255, 255, 255), Rect{0, 0, kDemoWidth, kDemoHeight}, 255, BlendMode::Normal, 0});
    layers.push_back({nullptr, Color::rgb(255, 0, 0), Rect{50, 50, 160, 160}, 255, BlendMode::Normal, 0});
    const auto cascade = makeRandomImage(128, 96, PixelFormat::Bgra32, random);
    for (int32_t k = 0; k < 50; ++k) {
        const int32_t at = 75 + 5 * k;
        layers.push_back({cascade, Color{}, Rect{at, at, at, at}, 128, BlendMode::Normal, 0});
    }
    layers.push_back({nullptr, Color::rgba(0, 255, 0, 60), Rect{100, 100, 200, 200}, 255, BlendMode::Normal, 0});
    const auto snow = makeRandomImage(16, 16, PixelFormat::GrayAlpha16, random);
    const auto snow2 = makeRandomImage(8, 8, PixelFormat::Gray8, random);
    const uint8_t baseOpacities[] = {32, 64, 128, 192};
    for (int32_t i = 100; i < 1000; ++i) {
        const int32_t x = std::uniform_int_distribution<int32_t>(0, kDemoWidth - 1)(random);
        const int32_t y = std::uniform_int_distribution<int32_t>(0, kDemoHeight - 1)(random);
        const int32_t speed = std::max(1, std::uniform_int_distribution<int32_t>(0, 4)(random));
        layers.push_back(
            {speed == 1 ? snow2 : snow, Color{}, Rect{x, y, x, y}, baseOpacities[i % 4], BlendMode::Add, speed});
    }
    return layers;
}

// A flake's next row: down by its speed, back above the top once below the window.
inline int32_t nextFlakeRow(int32_t y, int32_t speed) { return y + speed > kDemoHeight ? -10 : y + speed; }

}  // namespace tessary::bench
