#pragma once

#include <cstdint>
#include <memory>

#include <tessary/Export.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/sprite/DrawCommand.h>
#include <tessary/sprite/ISprite.h>

namespace tessary {

class SpriteManager;
class SpriteDrawer;

/// What both kinds of sprite keep besides their geometry: identity, drawing
/// order, visibility, blend mode, opacity, and the weak links through which
/// they report changes to the screen's drawer and manager.
/// Each setter that changes what the sprite draws marks the areas that look
/// different afterwards for the next frame itself (ISprite says which), and
/// reports the change to the drawer, which keeps the sprite's draw command
/// from frame to frame and takes it again only then. A setter that stores
/// the value the sprite already has changes and marks nothing.
class TESSARY_API SpriteBase : public ISprite {
public:
    int32_t getId() const override { return id_; }

    /// Marks the sprite's area and the manager's order for the next frame.
    void setZOrder(int32_t zOrder) override;
    int32_t getZOrder() const override { return zOrder_; }

    void show() override;
    void hide() override;
    bool isVisible() const override { return visible_; }

    void setBlendMode(BlendMode mode) override;
    BlendMode getBlendMode() const override { return blendMode_; }

    void setOpacity(uint8_t opacity) override;
    uint8_t getOpacity() const override { return opacity_; }

    /// Reports the current sprite rectangle to the drawer; nothing once the drawer is gone.
    void invalidate() override;
    /// Nothing once the manager is gone.
    void invalidateOrder() override;

    /// The area the sprite covers, in target coordinates.
    virtual Rect getRect() const = 0;

protected:
    /// Hidden, Normal, opacity 255. The references are weak so that sprites
    /// never keep the screen's parts alive.
    SpriteBase(std::weak_ptr<SpriteManager> manager, std::weak_ptr<SpriteDrawer> drawer, int32_t id, int32_t zOrder);

    /// A command of `kind` over the sprite rectangle with the sprite's blend mode and opacity.
    DrawCommand makeDrawCommand(DrawKind kind) const;

    /// Whether the sprite's pixels can show: visible, with an opacity above 0.
    bool drawsSomething() const { return visible_ && opacity_ != 0; }

    /// After a change of what the sprite draws: marks `oldArea` and the sprite
    /// rectangle now for the next frame when `marks` is true, and tells the
    /// drawer that the sprite's command changed (once until the drawer has
    /// looked at it again, and only once the drawer keeps it).
    void changed(bool marks, const Rect& oldArea);

    /// changed() without marking anything: for a change whose areas the
    /// caller marks itself.
    void reportChange() { changed(false, Rect{}); }

    /// Holds what a frame being drawn may still read (an image the sprite no
    /// longer shows) until that frame is closed; lets it go at once otherwise.
    void keepForOpenFrame(std::shared_ptr<const void> object) const;

private:
    friend class SpriteDrawer;
    // Leaves the screen: the links are cut, so that setters on a sprite the
    // caller still holds reach nothing.
    void detach();
    static constexpr uint32_t kNoDrawerSlot = UINT32_MAX;

    std::weak_ptr<SpriteManager> manager_;
    std::weak_ptr<SpriteDrawer> drawer_;
    int32_t id_;
    int32_t zOrder_;
    bool visible_ = false;
    BlendMode blendMode_ = BlendMode::Normal;
    uint8_t opacity_ = 255;
    // The drawer's bookkeeping, written by the drawer and by the setters,
    // both under the screen's frame lock: where the drawer keeps this
    // sprite, and whether it has been told of a change it has not yet taken.
    bool changeReported_ = false;
    uint32_t drawerSlot_ = kNoDrawerSlot;
};

}  // namespace tessary
