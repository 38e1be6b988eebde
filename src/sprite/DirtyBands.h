#pragma once
// The drawer's dirty rectangles, one per band: those marked for the next
// frame (pending) and those the open frame redraws. A frame takes every
// pending mark when it opens; marks made while it is open wait for the next
// one.

#include <cstdint>
#include <vector>

#include <tessary/pixel/Geometry.h>
#include "sprite/BandLayout.h"

namespace tessary {

// Bounding box; an empty operand adds nothing.
Rect unite(const Rect& a, const Rect& b);

class DirtyBands {
public:
    explicit DirtyBands(const BandLayout& layout);

    // Marks the part of rect inside the target for the next frame. An empty
    // rect (zero width or height) means the whole target. A rect that only
    // touches the left or right edge marks the bands it spans wholly without
    // making anything pending; one touching only the top or bottom edge marks
    // nothing. An inverted rect covers no pixel and marks nothing.
    void invalidate(const Rect& rect);
    // Something marked since the last frame took the marks.
    bool isPending() const { return pending_; }
    const Rect& getPendingRect(uint32_t band) const { return pendingBands_[band]; }

    // The open frame takes every pending mark (only when isPending()).
    void takeIntoFrame();
    // The open frame has marks to redraw.
    bool frameDraws() const { return frameDraws_; }
    const Rect& getFrameRect(uint32_t band) const { return frameBands_[band]; }
    // The frame is drawn: its marks are forgotten.
    void clearFrame();
    // The frame was not drawn: its marks go back to the pending ones.
    void foldFrameBack();

private:
    BandLayout layout_;
    std::vector<Rect> pendingBands_;
    bool pending_ = false;
    std::vector<Rect> frameBands_;
    bool frameDraws_ = false;
};

}  // namespace tessary
