#include "sprite/DirtyBands.h"

#include <algorithm>
#include <cstddef>

namespace tessary {

namespace {

int64_t areaOf(const Rect& r) { return int64_t{r.right - r.left} * (r.bottom - r.top); }

// Pixels the bounding box of a and b holds beyond the two, for two that do
// not overlap.
int64_t wasteOf(const Rect& a, const Rect& b) { return areaOf(unite(a, b)) - areaOf(a) - areaOf(b); }

}  // namespace

Rect unite(const Rect& a, const Rect& b) {
    if (isEmpty(a)) return b;
    if (isEmpty(b)) return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

bool RectJoining::joins(const Rect& a, const Rect& b, uint32_t bandHeight) {
    return shareAnyPixel(a, b) || wasteOf(a, b) <= kSlackColumns * int64_t{bandHeight};
}

bool RectJoining::add(Rect* rects, uint32_t& count, Rect r, uint32_t bandHeight) {
    // Most marks of a crowded band fall inside a rectangle it has.
    for (uint32_t k = 0; k < count; ++k) {
        if (rects[k].left <= r.left && rects[k].top <= r.top && rects[k].right >= r.right &&
            rects[k].bottom >= r.bottom) {
            return true;
        }
    }
    // Each round either stores r or takes one rectangle out of the set into
    // it: at most kMaxRects + 1 rounds of at most kMaxRects tests.
    for (;;) {
        uint32_t i = 0;
        while (i < count && !joins(rects[i], r, bandHeight)) ++i;
        if (i == count) {
            if (count < kMaxRects) {
                rects[count++] = r;
                return true;
            }
            // A band this busy is redrawn within its bounding box: the
            // rectangles would cover most of it anyway, and every later
            // mark then costs one test.
            for (uint32_t k = 0; k < count; ++k) r = unite(rects[k], r);
            rects[0] = r;
            count = 1;
            return false;
        }
        // The grown rectangle may now meet others: the next round looks again.
        r = unite(rects[i], r);
        rects[i] = rects[--count];
    }
}

DirtyBands::DirtyBands(const BandLayout& layout)
    : layout_(layout), pendingBands_(layout.getBandCount(), Rect{}), frameBands_(layout.getBandCount(), Rect{}) {}

BandRects DirtyBands::rectsOf(const std::vector<Rect>& boxes, const RectSets& sets, DamageMode mode, uint32_t band) {
    if (mode == DamageMode::Band) return BandRects{&boxes[band], isEmpty(boxes[band]) ? 0u : 1u};
    return BandRects{&sets.rects[std::size_t{band} * RectJoining::kMaxRects], sets.counts[band]};
}

void DirtyBands::allocateSets() {
    // Only a drawer that uses the mode pays for its sets.
    const std::size_t bands = layout_.getBandCount();
    for (RectSets* sets : {&pendingSets_, &frameSets_}) {
        if (!sets->counts.empty()) continue;
        sets->rects.resize(bands * RectJoining::kMaxRects);
        sets->counts.resize(bands);
        sets->marks.resize(bands);
    }
}

void DirtyBands::setMode(DamageMode mode) {
    if (mode == mode_) return;
    if (mode == DamageMode::Rectangles) {
        allocateSets();
        // Each band's box is one disjoint set of its own.
        for (uint32_t band = 0; band < pendingBands_.size(); ++band) {
            const bool marked = !isEmpty(pendingBands_[band]);
            pendingSets_.counts[band] = marked ? 1 : 0;
            pendingSets_.marks[band] = 0;
            if (marked) pendingSets_.rects[std::size_t{band} * RectJoining::kMaxRects] = pendingBands_[band];
        }
    }
    mode_ = mode;
}

void DirtyBands::addPending(uint32_t band, const Rect& part) {
    pendingBands_[band] = unite(part, pendingBands_[band]);
    if (mode_ != DamageMode::Rectangles) return;
    Rect* const rects = &pendingSets_.rects[std::size_t{band} * RectJoining::kMaxRects];
    uint8_t& marks = pendingSets_.marks[band];
    if (marks == kBoxed) {
        rects[0] = pendingBands_[band];
        return;
    }
    uint32_t count = pendingSets_.counts[band];
    if (++marks == kBoxed) {
        // Crowded: joining each of many marks costs more than the pixels
        // that keeping them apart could save.
        rects[0] = pendingBands_[band];
        count = 1;
    } else if (!RectJoining::add(rects, count, part, layout_.getBandHeight())) {
        marks = kBoxed;
    }
    pendingSets_.counts[band] = static_cast<uint8_t>(count);
}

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
        if (!isEmpty(part)) addPending(static_cast<uint32_t>(i), part);
    }
    if (!isEmpty(visible)) pending_ = true;
}

void DirtyBands::invalidate(const Rect& oldArea, const Rect& newArea) {
    const Rect target = layout_.getTarget();
    const Rect oldVisible = intersect(oldArea, target);
    const Rect newVisible = intersect(newArea, target);
    // Empty and edge-touching rectangles keep the one-rectangle rules.
    if (!shareAnyPixel(oldArea, newArea) || !coversPixels(oldVisible) || !coversPixels(newVisible)) {
        invalidate(oldArea);
        invalidate(newArea);
        return;
    }
    const BandSpan bands = layout_.getBandSpan(unite(oldVisible, newVisible));
    for (uint32_t i = bands.first; i < bands.end; ++i) {
        const Rect band = layout_.getBandArea(i);
        const Rect oldPart = intersect(oldVisible, band);
        const Rect newPart = intersect(newVisible, band);
        // unite() takes an empty operand as nothing.
        const Rect part = unite(coversPixels(oldPart) ? oldPart : Rect{}, coversPixels(newPart) ? newPart : Rect{});
        if (!isEmpty(part)) addPending(i, part);
    }
    pending_ = true;
}

void DirtyBands::takeIntoFrame() {
    // The frame's rectangles are all empty here, so the pending ones start empty.
    frameBands_.swap(pendingBands_);
    frameMode_ = mode_;
    if (mode_ == DamageMode::Rectangles) {
        frameSets_.rects.swap(pendingSets_.rects);
        frameSets_.counts.swap(pendingSets_.counts);
        frameSets_.marks.swap(pendingSets_.marks);
    }
    frameDraws_ = true;
    pending_ = false;
}

void DirtyBands::clearFrame() {
    if (!frameDraws_) return;
    frameDraws_ = false;
    std::fill(frameBands_.begin(), frameBands_.end(), Rect{});
    std::fill(frameSets_.counts.begin(), frameSets_.counts.end(), uint8_t{0});
    std::fill(frameSets_.marks.begin(), frameSets_.marks.end(), uint8_t{0});
}

void DirtyBands::foldFrameBack() {
    if (!frameDraws_) return;
    // Nothing it was to redraw may be lost: the next frame draws it instead.
    for (uint32_t band = 0; band < frameBands_.size(); ++band) {
        for (const Rect& part : getFrameRects(band)) addPending(band, part);
    }
    pending_ = true;
    clearFrame();
}

}  // namespace tessary
