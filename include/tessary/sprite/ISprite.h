#pragma once
// One drawable item of the scene.

#include <cstdint>

#include <tessary/Export.h>
#include <tessary/pixel/PixelFormat.h>
#include <tessary/sprite/DrawCommand.h>

namespace tessary {

/// One drawable item of a Screen. Create sprites with the Screen's factories;
/// the Screen's SpriteManager holds them, and the caller may keep a shared
/// pointer too.
///
/// Changes in one call: the Screen's sprites (ImageSprite, FillRectSprite)
/// mark what a setter changes for the next frame themselves -- the old and
/// the new area of a move or resize, the area of a change of visibility,
/// opacity, blend mode, image, colour, flip, filter or tint, while the
/// sprite shows (visible, and for all but opacity changes an opacity above
/// 0) -- and a z-order change also asks the manager to re-sort.
/// invalidate() and invalidateOrder() still mark the area and the order on
/// request; calling them around a setter, as callers of earlier versions had
/// to, only repeats a mark. Sprites of other classes leave that to their
/// callers.
///
/// The setters, invalidate() and invalidateOrder() belong in a frame callback
/// (on the frame thread, under the Screen's frame lock) or to a stopped
/// Screen. The render workers never read the sprites: they draw from the
/// drawer's copy of their draw commands, taken when a frame opens, so a
/// change made while they draw shows from the next frame on.
class TESSARY_API ISprite {
public:
    virtual ~ISprite() = default;

    /// The id given at creation; the manager finds sprites by it.
    virtual int32_t getId() const = 0;

    /// Moves the top-left corner of the sprite rectangle; the size stays.
    virtual void setPosition(int32_t x, int32_t y) = 0;
    ///@{
    /// The top-left corner of the sprite rectangle.
    virtual int32_t getX() const = 0;
    virtual int32_t getY() const = 0;
    ///@}

    /// Lower z-orders are drawn first; equal ones in the order the sprites
    /// were created. For sprites of other classes than the Screen's, takes
    /// effect after invalidateOrder.
    virtual void setZOrder(int32_t zOrder) = 0;
    /// The z-order last set.
    virtual int32_t getZOrder() const = 0;

    /// What the drawer needs to draw the sprite once, by value.
    virtual DrawCommand getDrawCommand() const = 0;

    ///@{
    /// Visibility: only visible sprites are drawn. New sprites are hidden.
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    ///@}

    /// Stored unchanged, any code: the kernels draw nothing for unknown modes.
    virtual void setBlendMode(BlendMode mode) = 0;
    /// The blend mode last set; Normal at creation.
    virtual BlendMode getBlendMode() const = 0;

    /// The sprite's opacity, 0 (invisible) to 255 (opaque, the default).
    virtual void setOpacity(uint8_t opacity) = 0;
    /// The opacity last set.
    virtual uint8_t getOpacity() const = 0;

    /// Reports the current sprite rectangle to the drawer, if it still exists.
    virtual void invalidate() = 0;
    /// Asks the manager, if it still exists, to re-sort before the next frame.
    virtual void invalidateOrder() = 0;

protected:
    ISprite() = default;
    ///@{
    /// Copying is for derived classes only.
    ISprite(const ISprite&) = default;
    ISprite& operator=(const ISprite&) = default;
    ///@}
};

}  // namespace tessary
