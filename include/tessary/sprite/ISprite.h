#pragma once
// One drawable item of the scene. A sprite holds only its own drawing state;
// whoever changes it tells the drawer what to redraw (invalidate) and the
// manager that the order may have changed (invalidateOrder).

#include <cstdint>

#include <tessary/Export.h>
#include <tessary/pixel/PixelFormat.h>
#include <tessary/sprite/DrawCommand.h>

namespace tessary {

/// One drawable item of a Screen. Create sprites with the Screen's factories;
/// the Screen's SpriteManager holds them, and the caller may keep a shared
/// pointer too.
///
/// A sprite holds only its own drawing state: whoever changes it tells the
/// drawer what to redraw (invalidate(), before and after a change of place or
/// look) and the manager that the order may have changed (invalidateOrder()).
/// The setters, invalidate() and invalidateOrder() belong in a frame callback
/// (on the frame thread, under the Screen's frame lock) or to a stopped
/// Screen: they change what the drawer keeps for the next frame, which the
/// frame thread takes under that lock. The render workers draw from the
/// drawer's snapshot of the sprites, never from the sprites themselves.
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

    /// Lower z-orders are drawn first. Takes effect after invalidateOrder.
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
