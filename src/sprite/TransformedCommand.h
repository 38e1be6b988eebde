#pragma once
// How the drawer, its occlusion test and picking tell a transformed blit
// command from a plain one, and what they hand to the pixel layer for it.

#include <cstdint>
#include <limits>

#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/PixelFormat.h>
#include <tessary/pixel/TransformedBlit.h>
#include <tessary/sprite/DrawCommand.h>

namespace tessary {

// A blit command that names a source rect is drawn with blitTransformed.
inline bool isTransformedBlit(const DrawCommand& command) {
    return command.kind == DrawKind::Blit && command.image != nullptr && coversPixels(command.sourceRect);
}

// Whether blitTransformed draws every pixel of the command's rect (those its
// clip leaves): a source rect inside the image, a rect it accepts, and
// codes it knows. A command that fails draws nothing, so the render workers
// never meet blitTransformed's exceptions.
inline bool drawsTransformed(const DrawCommand& command) {
    const IImage& image = *command.image;
    const Rect& source = command.sourceRect;
    constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();
    return source.left >= 0 && source.top >= 0 && source.right <= image.getWidth() &&
           source.bottom <= image.getHeight() && coversPixels(command.rect) &&
           int64_t{command.rect.right} - command.rect.left <= kMaxSize &&
           int64_t{command.rect.bottom} - command.rect.top <= kMaxSize && isValid(image.getFormat()) &&
           static_cast<uint32_t>(command.filter) < uint32_t{kFilterCount} &&
           static_cast<uint32_t>(command.flip) <= static_cast<uint32_t>(Flip::Both) && command.tint.getAlpha() != 0;
}

inline BlitTransform transformOf(const DrawCommand& command) {
    BlitTransform transform;
    transform.sourceRect = command.sourceRect;
    transform.flip = command.flip;
    transform.filter = command.filter;
    transform.tint = command.tint;
    return transform;
}

}  // namespace tessary
