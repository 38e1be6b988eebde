#pragma once
// Whether a sprite's pixel at a point shows, for picking.

#include <tessary/pixel/Geometry.h>
#include <tessary/sprite/ISprite.h>
#include <tessary/sprite/SpriteManager.h>

namespace tessary {

// Visible, with an opacity above 0 and a known blend mode, over the point,
// and there a fill colour or an image pixel whose alpha is not 0; formats
// without alpha cover every pixel. For a transformed blit, the pixel is the
// sample blitTransformed mixes there, tint included.
bool showsAt(const ISprite& sprite, const Point& point);

// Whether the entry is drawn above `other` once the manager is sorted:
// a greater z-order, or the same one added later.
bool drawnAbove(const SpriteEntry& entry, const SpriteEntry& other);

}  // namespace tessary
