/*
 * A sprite that fills one rectangle with one colour. Each setter returns early when nothing
 * changes, stores the new value, then calls SpriteBase::changed with the area covered before, so
 * the drawer can mark both old and new areas. getDrawCommand adds the colour to the base Fill
 * command.
 */
#include <tessary/sprite/FillRectSprite.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace tessary {

FillRectSprite::FillRectSprite(std::weak_ptr<SpriteManager> manager, std::weak_ptr<SpriteDrawer> drawer, int32_t id,
                               const Rect& rect, int32_t zOrder, const Color& color)
    : SpriteBase(std::move(manager), std::move(drawer), id, zOrder), rect_(rect), color_(color) {}

void FillRectSprite::setPosition(int32_t x, int32_t y) {
    // The shift itself may exceed int32 (from INT32_MIN to INT32_MAX), so it is
    // taken in 64 bits; only the far edges can saturate.
    const int64_t dx = int64_t{x} - rect_.left;
    // Width and height are kept. For example, rect {10, 20, 50, 60} moved to (100, 0) gives dx 90
    // and dy -20, so the result is {100, 0, 140, 40}. Only a right or bottom pushed past the int32
    // range is clamped, which then shrinks the rectangle.
    const int64_t dy = int64_t{y} - rect_.top;
    const auto shifted = [](int32_t edge, int64_t delta) {
        const int64_t moved = edge + delta;
        return static_cast<int32_t>(
            std::clamp<int64_t>(moved, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    setRect(Rect{x, y, shifted(rect_.right, dx), shifted(rect_.bottom, dy)});
}

void FillRectSprite::setRect(const Rect& rect) {
    if (rect == rect_) return;
    const Rect oldRect = rect_;
    rect_ = rect;
    changed(drawsSomething(), oldRect);
}

void FillRectSprite::setColor(const Color& color) {
    if (color == color_) return;
    color_ = color;
    // The area is unchanged, so changed sees newArea equal to oldArea and marks that one rectangle
    // only once.
    changed(drawsSomething(), rect_);
}

DrawCommand FillRectSprite::getDrawCommand() const {
    DrawCommand command = makeDrawCommand(DrawKind::Fill);
    command.color = color_;
    return command;
}

}  // namespace tessary
