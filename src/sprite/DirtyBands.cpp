#include "sprite/DirtyBands.h"

#include <algorithm>
#include <cstddef>

namespace tessary {

Rect unite(const Rect& a, const Rect& b) {
    if (isEmpty(a)) return b;
    if (isEmpty(b)) return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

DirtyBands::DirtyBands(const BandLayout& layout)
    : layout_(layout), pendingBands_(layout.getBandCount(), Rect{}), frameBands_(layout.getBandCount(), Rect{}) {}

void DirtyBands::invalidate(const Rect& rect) {
    if (rect.left > rect.right || rect.top > rect.bottom) return;
    const uint32_t bandHeight = layout_.getBandHeight();
    // Either all zero or inside the target, so both rows below are in 0 .. height.
    const Rect visible = intersect(rect, layout_.getTarget());
    const uint64_t first = static_cast<uint64_t>(visible.top) / bandHeight;
    const uint64_t end =
        std::min<uint64_t>(pendingBands_.size(), (static_cast<uint64_t>(visible.bottom) + bandHeight - 1) / bandHeight);
    // A zero-width visible part (rect touching a side edge) is an identity for
    // intersect, so the bands it spans become wholly dirty; one of zero height
    // spans no band at all.
    for (uint64_t i = first; i < end; ++i) {
        const Rect part = intersect(visible, layout_.getBandArea(static_cast<uint32_t>(i)));
        if (!isEmpty(part)) pendingBands_[i] = unite(part, pendingBands_[i]);
    }
    if (!isEmpty(visible)) pending_ = true;
}

void DirtyBands::takeIntoFrame() {
    // The frame's rectangles are all empty here, so the pending ones start empty.
    frameBands_.swap(pendingBands_);
    frameDraws_ = true;
    pending_ = false;
}

void DirtyBands::clearFrame() {
    if (!frameDraws_) return;
    frameDraws_ = false;
    std::fill(frameBands_.begin(), frameBands_.end(), Rect{});
}

void DirtyBands::foldFrameBack() {
    if (!frameDraws_) return;
    // Nothing it was to redraw may be lost: the next frame draws it instead.
    for (std::size_t i = 0; i < frameBands_.size(); ++i) pendingBands_[i] = unite(frameBands_[i], pendingBands_[i]);
    pending_ = true;
    clearFrame();
}

}  // namespace tessary
