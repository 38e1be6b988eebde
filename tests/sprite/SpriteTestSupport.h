#pragma once
// What the sprite tests (and the scale benchmark's check) build their scenes
// and references from: images of random pixels, and the drawing a drawer's
// band must reproduce, every command in order without any index.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <tessary/pixel/Blit.h>
#include <tessary/pixel/Fill.h>
#include <tessary/pixel/Image.h>
#include <tessary/pixel/TransformedBlit.h>
#include <tessary/sprite/SpriteDrawer.h>

namespace tessary::testing {

// A Bgra32 image of random bytes from `seed`.
inline std::shared_ptr<Image> makeRandomImage(int32_t width, int32_t height, uint32_t seed) {
    auto image = std::make_shared<Image>(width, height, PixelFormat::Bgra32);
    std::mt19937 random(seed);
    ImageWriteLock pixels(*image);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels.pixels() + std::ptrdiff_t(y) * image->getPitch();
        for (int32_t i = 0; i < width * 4; ++i) row[i] = static_cast<uint8_t>(random());
    }
    return image;
}

// Every command that reaches the band's dirty rectangle, in order, clipped to
// it, into the band's image whose row 0 is target row bandTop; a blit that
// names a source rectangle is drawn transformed.
inline void drawEveryCommand(const std::vector<DrawCommand>& commands, const Rect& dirty, int32_t bandTop,
                             IImage& target) {
    const ClipContext context{Rect{dirty.left, dirty.top - bandTop, dirty.right, dirty.bottom - bandTop},
                              Point{0, -bandTop}};
    for (const DrawCommand& command : commands) {
        if (!shareAnyPixel(command.rect, dirty)) continue;
        if (command.kind == DrawKind::Fill) {
            fill(command.color, &context, target, command.blendMode, command.rect, command.opacity);
        } else if (command.image != nullptr && coversPixels(command.sourceRect)) {
            const BlitTransform transform{command.sourceRect, command.flip, command.filter, command.tint};
            blitTransformed(&context, *command.image, target, command.blendMode, command.rect, transform,
                            command.opacity);
        } else if (command.image != nullptr) {
            blit(command.sourceOrigin, &context, *command.image, target, command.blendMode, command.rect,
                 command.opacity);
        }
    }
}

}  // namespace tessary::testing
