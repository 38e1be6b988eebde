#pragma once
// The drawer's dirty areas: those marked for the next frame (pending) and
// those the open frame redraws. A frame takes every pending mark when it
// opens; marks made while it is open wait for the next one.
//
// Every band keeps the bounding box of its marks. In the Rectangles mode it
// also keeps a few disjoint rectangles that together hold every mark, which
// the frame then redraws one by one instead of the box.

#include <cstdint>
#include <vector>

#include <tessary/pixel/Geometry.h>
#include <tessary/sprite/DamageMode.h>
#include "sprite/BandLayout.h"

namespace tessary {

// Bounding box; an empty operand adds nothing.
Rect unite(const Rect& a, const Rect& b);

// The rectangles of one band's damage, in no particular order.
struct BandRects {
    const Rect* rects = nullptr;
    uint32_t count = 0;

    const Rect* begin() const { return rects; }
    const Rect* end() const { return rects + count; }
};

// How a band's set of disjoint rectangles takes a new one.
struct RectJoining {
    // Most rectangles a band keeps. A mark that would make one more turns
    // the band's set into its bounding box.
    static constexpr uint32_t kMaxRects = 8;
    // Two rectangles are drawn as their bounding box when it holds at most
    // this many pixels more than the two together, per row of the band:
    // walking the commands, calling the kernels and presenting once more
    // costs about what drawing a gap of this many columns does. Measured:
    // small sprites moving over a picture (one layer in the gaps) drew 5-10 %
    // more frames with 128 or 256 than with 32; a million small sprites
    // (many layers in the gaps) 3 % fewer with 128 and 9 % fewer with 256.
    static constexpr int64_t kSlackColumns = 128;

    // Whether a and b (both inside one band of bandHeight rows) are kept as
    // their bounding box: always when they overlap, since the set stays
    // disjoint; otherwise when the box wastes at most the slack.
    static bool joins(const Rect& a, const Rect& b, uint32_t bandHeight);
    // Adds r (inside the band, not empty) to the `count` disjoint rectangles
    // at `rects`, which has room for kMaxRects: joined with every rectangle it
    // joins, repeatedly, so that the set stays disjoint and small. Returns
    // false when the set became its bounding box instead.
    static bool add(Rect* rects, uint32_t& count, Rect r, uint32_t bandHeight);
};

class DirtyBands {
public:
    explicit DirtyBands(const BandLayout& layout);

    // The mode of the marks made from now on; the pending marks are kept
    // (as one rectangle per band when the Rectangles mode starts). The open
    // frame keeps the mode it was taken in.
    void setMode(DamageMode mode);
    DamageMode getMode() const { return mode_; }

    // Marks the part of rect inside the target for the next frame. An empty
    // rect (zero width or height) means the whole target. A rect that only
    // touches the left or right edge marks the bands it spans wholly without
    // making anything pending; one touching only the top or bottom edge marks
    // nothing. An inverted rect covers no pixel and marks nothing.
    void invalidate(const Rect& rect);
    // Marks both, as two calls would. Where they share pixels (and both lie
    // partly inside the target), each band takes the bounding box of its two
    // parts as one mark: the same box in the Band mode, and in the Rectangles
    // mode the rectangle the two parts would have been joined into anyway.
    void invalidate(const Rect& oldArea, const Rect& newArea);
    // Something marked since the last frame took the marks.
    bool isPending() const { return pending_; }
    const Rect& getPendingRect(uint32_t band) const { return pendingBands_[band]; }
    BandRects getPendingRects(uint32_t band) const { return rectsOf(pendingBands_, pendingSets_, mode_, band); }

    // The open frame takes every pending mark (only when isPending()).
    void takeIntoFrame();
    // The open frame has marks to redraw.
    bool frameDraws() const { return frameDraws_; }
    // The bounding box of the band's rectangles in the open frame.
    const Rect& getFrameRect(uint32_t band) const { return frameBands_[band]; }
    // What the open frame redraws in the band: its bounding box in the Band
    // mode, its disjoint rectangles in the Rectangles mode; none when clean.
    BandRects getFrameRects(uint32_t band) const { return rectsOf(frameBands_, frameSets_, frameMode_, band); }
    // The frame is drawn: its marks are forgotten.
    void clearFrame();
    // The frame was not drawn: its marks go back to the pending ones.
    void foldFrameBack();

private:
    // One band's disjoint rectangles: kMaxRects slots per band and a count,
    // and the marks the band took since the frame before. A band whose set
    // became its bounding box (kBoxed), because its rectangles overflowed or
    // it took kBoxed marks, stays one box until the frame takes it.
    struct RectSets {
        std::vector<Rect> rects;
        std::vector<uint8_t> counts;
        std::vector<uint8_t> marks;
    };
    static constexpr uint8_t kBoxed = 2 * RectJoining::kMaxRects;

    static BandRects rectsOf(const std::vector<Rect>& boxes, const RectSets& sets, DamageMode mode, uint32_t band);
    void addPending(uint32_t band, const Rect& part);
    void allocateSets();

    BandLayout layout_;
    DamageMode mode_ = DamageMode::Band;
    std::vector<Rect> pendingBands_;
    RectSets pendingSets_;
    bool pending_ = false;
    DamageMode frameMode_ = DamageMode::Band;
    std::vector<Rect> frameBands_;
    RectSets frameSets_;
    bool frameDraws_ = false;
};

}  // namespace tessary
