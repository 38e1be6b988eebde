#pragma once

#include <cstdint>
#include <memory>

#include <tessary/Export.h>
#include <tessary/pixel/Color.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/sprite/SpriteBase.h>

namespace tessary {

/// A solid rectangle of one colour. Created by Screen::createFillRectSprite(),
/// which gives it its links to the Screen's manager and drawer.
class TESSARY_API FillRectSprite : public SpriteBase {
public:
    /// Created hidden, Normal, opacity 255; reports nothing to the drawer.
    FillRectSprite(std::weak_ptr<SpriteManager> manager, std::weak_ptr<SpriteDrawer> drawer, int32_t id,
                   const Rect& rect, int32_t zOrder, const Color& color);

    /// The size is kept; an edge that would pass the int32 range stops at it.
    void setPosition(int32_t x, int32_t y) override;
    int32_t getX() const override { return rect_.left; }
    int32_t getY() const override { return rect_.top; }

    DrawCommand getDrawCommand() const override;

    Rect getRect() const override { return rect_; }
    /// Replaces the rectangle, place and size; marks the old and the new
    /// area when the sprite is visible with an opacity above 0.
    void setRect(const Rect& rect);
    /// Stored unchanged; marks the area when the sprite is visible with an
    /// opacity above 0.
    void setColor(const Color& color);
    /// The colour given at creation or by setColor.
    const Color& getColor() const { return color_; }

private:
    Rect rect_;
    Color color_;
};

}  // namespace tessary
