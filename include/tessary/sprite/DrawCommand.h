#pragma once

#include <cstdint>

#include <tessary/Export.h>
#include <tessary/pixel/Color.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/IImage.h>
#include <tessary/pixel/PixelFormat.h>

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
    /// Blit only: the source pixel that lands on rect's top-left corner.
    Point sourceOrigin;
    /// Blit only. Not owned: the sprite keeps its image alive, and a frame
    /// keeps the sprites' manager, and so every sprite, until it closes.
    const IImage* image = nullptr;
};

}  // namespace tessary
