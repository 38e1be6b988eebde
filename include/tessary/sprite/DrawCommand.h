#pragma once

#include <cstdint>

#include <tessary/Export.h>
#include <tessary/pixel/Color.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/IImage.h>
#include <tessary/pixel/PixelFormat.h>
#include <tessary/pixel/TransformedBlit.h>

namespace tessary {

/// Whether a DrawCommand fills a rectangle with a colour or blits an image.
enum class DrawKind : int32_t { Fill = 0, Blit = 1 };

/// The record a sprite hands to the drawer: everything needed to draw it once,
/// copied by value so that the render workers never call back into sprites.
struct TESSARY_API DrawCommand {
    DrawKind kind = DrawKind::Fill;           ///< Fill or Blit.
    BlendMode blendMode = BlendMode::Normal;  ///< The sprite's blend mode.
    uint8_t opacity = 255;                    ///< The sprite's opacity.
    /// Destination in target coordinates: the sprite rectangle.
    Rect rect;
    /// Fill only: the colour.
    Color color;
    /// Blit only: the source pixel that lands on rect's top-left corner, for
    /// a plain blit (one without a sourceRect).
    Point sourceOrigin;
    /// Blit only: the source pixels drawn, for a transformed blit, which
    /// draws them with blitTransformed scaled to rect, flipped and tinted as
    /// the fields below say. Empty (the default) for a plain blit, which
    /// copies pixels one to one from sourceOrigin. It must lie inside the
    /// image, and rect be at most 2^31 - 1 pixels wide and tall; a
    /// transformed blit that breaks either draws nothing.
    Rect sourceRect;
    /// Transformed blit only: the mirroring.
    Flip flip = Flip::None;
    /// Transformed blit only: how scaled samples are taken.
    Filter filter = Filter::Nearest;
    /// Transformed blit only: multiplies each sample; white changes nothing.
    Color tint = Color::gray(255);
    /// Blit only. Not owned: the sprite keeps its image alive, and a frame
    /// keeps the sprites' manager, and so every sprite, until it closes.
    const IImage* image = nullptr;
};

}  // namespace tessary
