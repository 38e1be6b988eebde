#pragma once
// How the drawer, its occlusion test and picking tell a transformed blit
// command from a plain one, and what they hand to the pixel layer for it.

#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/TransformedBlit.h>
#include <tessary/sprite/DrawCommand.h>
#include "pixel/TransformedArguments.h"

namespace tessary {

// A blit command that names a source rect is drawn with blitTransformed.
inline bool isTransformedBlit(const DrawCommand& command) {
    return command.kind == DrawKind::Blit && command.image != nullptr && coversPixels(command.sourceRect);
}

inline BlitTransform transformOf(const DrawCommand& command) {
    BlitTransform transform;
    transform.sourceRect = command.sourceRect;
    transform.flip = command.flip;
    transform.filter = command.filter;
    transform.tint = command.tint;
    return transform;
}

// Whether blitTransformed draws every pixel of the command's rect (those its
// clip leaves) with a tint that shows. A command that fails draws nothing,
// so the render workers never meet blitTransformed's exceptions.
inline bool drawsTransformed(const DrawCommand& command) {
    return checkTransformed(*command.image, command.rect, transformOf(command)) == TransformedArguments::Draw &&
           command.tint.getAlpha() != 0;
}

}  // namespace tessary
