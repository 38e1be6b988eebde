/*
 * Holds the state every sprite shares: weak links to its manager and drawer, z-order, visibility,
 * blend mode and opacity. Subclasses send each change through changed, which marks the old and new
 * areas on the drawer and reports the sprite through noteChanged at most once until the drawer
 * clears changeReported_. detach cuts both links and the slot, so later changes reach no drawer.
 */
#include <tessary/sprite/SpriteBase.h>

#include <utility>

#include <tessary/sprite/SpriteDrawer.h>
#include <tessary/sprite/SpriteManager.h>

namespace tessary {

SpriteBase::SpriteBase(std::weak_ptr<SpriteManager> manager, std::weak_ptr<SpriteDrawer> drawer, int32_t id,
                       int32_t zOrder)
    : manager_(std::move(manager)), drawer_(std::move(drawer)), id_(id), zOrder_(zOrder) {}

void SpriteBase::setZOrder(int32_t zOrder) {
    if (zOrder_ == zOrder) return;
    zOrder_ = zOrder;
    invalidateOrder();
    // The command stays the same; only the frame that draws the new order
    // must be asked for.
    if (drawsSomething()) invalidate();
}

void SpriteBase::show() {
    if (visible_) return;
    visible_ = true;
    const Rect area = getRect();
    // The sprite was hidden until now, so only opacity decides whether it draws anything.
    changed(opacity_ != 0, area);
}

void SpriteBase::hide() {
    if (!visible_) return;
    // This is read before visible_ is cleared, because afterwards the sprite would no longer count
    // as drawing.
    const bool marks = drawsSomething();
    visible_ = false;
    const Rect area = getRect();
    changed(marks, area);
}

void SpriteBase::setBlendMode(BlendMode mode) {
    if (blendMode_ == mode) return;
    blendMode_ = mode;
    changed(drawsSomething(), getRect());
}

void SpriteBase::setOpacity(uint8_t opacity) {
    if (opacity_ == opacity) return;
    opacity_ = opacity;
    // From or to 0 the pixels change too.
    changed(visible_, getRect());
}

void SpriteBase::changed(bool marks, const Rect& oldArea) {
    // A report is sent only while the drawer has assigned a slot and none has been sent since the
    // drawer last cleared changeReported_.
    const bool reports = !changeReported_ && drawerSlot_ != kNoDrawerSlot;
    if (!marks && !reports) return;
    const std::shared_ptr<SpriteDrawer> drawer = drawer_.lock();
    if (!drawer) return;
    if (marks) {
        // An empty rectangle would mean the whole target to the drawer, but
        // covers no pixel here.
        const Rect newArea = getRect();
        const bool oldCovers = coversPixels(oldArea);
        // If the area did not move, only oldArea is marked, and only once.
        const bool newCovers = newArea != oldArea && coversPixels(newArea);
        if (oldCovers && newCovers) {
            drawer->invalidate(oldArea, newArea);
        } else if (oldCovers) {
            drawer->invalidate(oldArea);
        } else if (newCovers) {
            drawer->invalidate(newArea);
        }
    }
    // This can run with marks false, for example after a filter change on an unscaled image, so
    // the drawer still takes the new command.
    if (reports) drawer->noteChanged(*this);
}

void SpriteBase::keepForOpenFrame(std::shared_ptr<const void> object) const {
    if (const std::shared_ptr<SpriteDrawer> drawer = drawer_.lock()) drawer->keepForOpenFrame(std::move(object));
}

void SpriteBase::detach() {
    manager_.reset();
    drawer_.reset();
    // Clearing the slot and the reported flag keeps any later change from being sent to a drawer.
    changeReported_ = false;
    drawerSlot_ = kNoDrawerSlot;
}

void SpriteBase::invalidate() {
    if (const std::shared_ptr<SpriteDrawer> drawer = drawer_.lock()) drawer->invalidate(getRect());
}

void SpriteBase::invalidateOrder() {
    if (const std::shared_ptr<SpriteManager> manager = manager_.lock()) manager->markUnsorted();
}

DrawCommand SpriteBase::makeDrawCommand(DrawKind kind) const {
    DrawCommand command;
    command.kind = kind;
    command.blendMode = blendMode_;
    command.opacity = opacity_;
    // getRect is the subclass's, so the command covers exactly the area that changed marks.
    command.rect = getRect();
    return command;
}

}  // namespace tessary
