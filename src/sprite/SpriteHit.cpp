#include "sprite/SpriteHit.h"

#include <cstddef>

#include <tessary/pixel/IImage.h>
#include "pixel/TransformedSample.h"
#include "sprite/TransformedCommand.h"

namespace tessary {

namespace {

// The image pixel a blit command puts at `point`, which lies in its rectangle.
bool imagePixelShows(const IImage& image, const DrawCommand& command, const Point& point) {
    // In 64 bits: the origin plus the offset may pass the int32 range.
    const int64_t x = int64_t{command.sourceOrigin.x} + point.x - command.rect.left;
    const int64_t y = int64_t{command.sourceOrigin.y} + point.y - command.rect.top;
    if (x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight()) return false;
    const Point pixel{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    const PixelFormat format = image.getFormat();
    // Where a pixel's alpha lies, for the formats that have one.
    std::ptrdiff_t alphaByte = -1;
    switch (format) {
        case PixelFormat::Bgra32: alphaByte = 3; break;
        case PixelFormat::GrayAlpha16: alphaByte = 1; break;
        case PixelFormat::Gray8:
        case PixelFormat::Bgr24:
        case PixelFormat::Bgrx32: return true;
        default: return false;  // the kernels draw nothing from an unknown format
    }
    const ImageReadLock pixels(image);
    const uint8_t* at =
        pixels.pixels() + std::ptrdiff_t(pixel.y) * image.getPitch() + std::ptrdiff_t(pixel.x) * bytesPerPixel(format);
    return at[alphaByte] != 0;
}

// The sample a transformed blit command mixes at `point`, which lies in its
// rectangle: it shows unless its alpha (after the tint) is 0.
bool transformedPixelShows(const DrawCommand& command, const Point& point) {
    if (!drawsTransformed(command)) return false;
    const Rect& rect = command.rect;
    const uint32_t sample = sampleTransformed(*command.image, transformOf(command), rect.right - rect.left,
                                              rect.bottom - rect.top, point.x - rect.left, point.y - rect.top);
    return (sample >> 24) != 0;
}

}  // namespace

bool showsAt(const ISprite& sprite, const Point& point) {
    if (!sprite.isVisible()) return false;
    const DrawCommand command = sprite.getDrawCommand();
    if (command.opacity == 0 || !isValid(command.blendMode)) return false;
    const Rect& rect = command.rect;
    if (point.x < rect.left || point.x >= rect.right || point.y < rect.top || point.y >= rect.bottom) return false;
    switch (command.kind) {
        case DrawKind::Fill: return command.color.getAlpha() != 0;
        case DrawKind::Blit:
            if (isTransformedBlit(command)) return transformedPixelShows(command, point);
            return command.image != nullptr && imagePixelShows(*command.image, command, point);
    }
    return false;
}

bool drawnAbove(const SpriteEntry& entry, const SpriteEntry& other) {
    const int32_t z = entry.sprite->getZOrder();
    const int32_t otherZ = other.sprite->getZOrder();
    return z != otherZ ? z > otherZ : entry.sequence > other.sequence;
}

}  // namespace tessary
