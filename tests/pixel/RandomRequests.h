#pragma once
// Random fill and blit requests that reach every member and cut every edge:
// pixels rich in 0 and 255, colours of every kind (unknown ones too) with the
// alphas where the weights change rounding, opacities likewise, and rects,
// clips and offsets around the target.

#include <cstdint>
#include <iterator>
#include <random>

#include <tessary/pixel/Color.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/PixelFormat.h>
#include "TestImage.h"

namespace tessary::test {

// Every byte of the rows (and of the padding up to the pitch).
inline void randomizeBytes(TestImage& image, std::mt19937& random) {
    for (uint8_t* p = image.data(); p != image.data() + image.getPitch() * image.getHeight(); ++p) {
        const uint32_t r = random();
        *p = static_cast<uint8_t>(r % 5 == 0 ? 0 : r % 5 == 1 ? 255 : r >> 8);
    }
}

inline uint8_t edgeAlpha(std::mt19937& random) {
    const uint8_t alphas[] = {0, 1, 127, 128, 169, 200, 254, 255};
    return alphas[random() % std::size(alphas)];
}

// Any kind, 7 and 9 being none; the alpha an edge value or any byte.
inline Color randomColor(std::mt19937& random) {
    const int32_t kinds[] = {0, 1, 2, 3, 7, 9};
    Color color{static_cast<ColorKind>(kinds[random() % std::size(kinds)]), {}};
    for (uint8_t& component : color.components) component = static_cast<uint8_t>(random());
    const int alphaIndex = color.kind == ColorKind::GrayAlpha ? 1 : 3;
    if (random() % 2 == 0) color.components[alphaIndex] = edgeAlpha(random);
    return color;
}

inline uint8_t randomOpacity(std::mt19937& random) {
    const uint8_t opacities[] = {0, 1, 100, 127, 128, 182, 183, 254, 255};
    return opacities[random() % std::size(opacities)];
}

// Modes 0-4 and one past either end.
inline BlendMode randomMode(std::mt19937& random) {
    return static_cast<BlendMode>(static_cast<int32_t>(random() % (kBlendModeCount + 2)) - 1);
}

struct Placement {
    Rect rect;
    ClipContext context;
    bool withContext;

    const ClipContext* contextOrNull() const { return withContext ? &context : nullptr; }
};

// Rects and clips from 6 pixels before to 6 past a target of this size, up to
// 45 pixels wide (wider than a narrow row) and 4 high; empty clips; offsets
// in both directions.
inline Placement randomPlacement(std::mt19937& random, int32_t width, int32_t height) {
    auto coordinate = [&](int32_t size) { return static_cast<int32_t>(random() % (size + 12)) - 6; };
    auto rectAround = [&] {
        Rect rect{coordinate(width), coordinate(height), 0, 0};
        rect.right = rect.left + static_cast<int32_t>(random() % 46);
        rect.bottom = rect.top + static_cast<int32_t>(random() % 5);
        return rect;
    };
    Placement placement{};
    placement.rect = rectAround();
    placement.context.clip = rectAround();
    if (random() % 4 == 0) placement.context.clip = Rect{};
    placement.context.offset = Point{coordinate(8), coordinate(2)};
    placement.withContext = random() % 3 != 0;
    return placement;
}

}  // namespace tessary::test
