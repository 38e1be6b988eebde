/*
 * Keeps two pictures, each guarded by its own mutex. present copies band rows into the drawing
 * picture and records each band's rectangle in openFrame_. completeFrame holds both locks while it
 * copies those rectangles into the completed picture and merges them into unshown_. showChanges
 * takes only the completed lock, so drawing into the drawing picture goes on while the main thread
 * shows.
 */
#include "sdl/WholeFrames.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace tessary {

namespace {

// The result can be empty or inverted; callers check it with coversPixels.
Rect clipTo(const Rect& r, int32_t width, int32_t height) {
    return Rect{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width), std::min(r.bottom, height)};
}

// Bounding box: {0,0,10,4} and {5,8,20,12} give {0,0,20,12}.
Rect unite(const Rect& a, const Rect& b) {
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

}  // namespace

BandRects::BandRects() {
    rects_.reserve(kMaxRects);
    bandTops_.reserve(kMaxRects);
}

void BandRects::add(const Rect& rect, int32_t bandTop) {
    // Few bands are pending at a time (a frame has some dozens): a linear
    // search from the newest finds the band's entry soonest.
    for (std::size_t i = rects_.size(); i-- > 0;) {
        if (bandTops_[i] == bandTop) {
            rects_[i] = unite(rects_[i], rect);
            return;
        }
    }
    // At 256 entries a new band merges everything, itself included, into one box, and the list
    // starts over from that entry.
    if (rects_.size() == kMaxRects) {
        Rect all = rect;
        for (const Rect& r : rects_) all = unite(all, r);
        clear();
        rects_.push_back(all);
        bandTops_.push_back(-1);
        return;
    }
    rects_.push_back(rect);
    bandTops_.push_back(bandTop);
}

void BandRects::addAll(const BandRects& other) {
    // Goes through add, so a band changed by several unshown frames keeps a single rectangle.
    for (std::size_t i = 0; i < other.rects_.size(); ++i) add(other.rects_[i], other.bandTops_[i]);
}

void BandRects::clear() {
    rects_.clear();
    bandTops_.clear();
}

void WholeFrames::Picture::resize(int32_t newWidth, int32_t newHeight) {
    if (newWidth < 1 || newHeight < 1) throw std::invalid_argument("tessary::WholeFrames: empty picture");
    // Rows are passed on with an int32 pitch.
    if (newWidth > std::numeric_limits<int32_t>::max() / 4) {
        throw std::length_error("tessary::WholeFrames: picture too wide");
    }
    const std::size_t count = static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight);
    if (count > pixels.max_size()) throw std::length_error("tessary::WholeFrames: picture too large");
    std::vector<uint32_t> resized(count, 0);
    const int32_t keptWidth = std::min(width, newWidth);
    // Copies the top-left part both sizes share, and the rest stays black. When the picture is
    // first sized, width and height are 0, so nothing is copied.
    for (int32_t y = 0; y < std::min(height, newHeight); ++y) {
        std::copy_n(row(y), keptWidth,
                    resized.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(newWidth));
    }
    // The swap comes after every throwing step, so a failed resize leaves the picture as it was.
    pixels.swap(resized);
    width = newWidth;
    height = newHeight;
}

WholeFrames::WholeFrames(int32_t width, int32_t height) {
    drawing_.resize(width, height);
    completed_.resize(width, height);
}

void WholeFrames::present(const uint8_t* bandRows, int32_t bandPitch, const Rect& dirty, int32_t bandTop) {
    std::lock_guard<std::mutex> guard(drawingLock_);
    const Rect area = clipTo(dirty, drawing_.width, drawing_.height);
    if (!coversPixels(area)) return;
    const std::size_t bytes = static_cast<std::size_t>(area.right - area.left) * 4;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        // Row 0 of bandRows is picture row bandTop. With bandTop 64, picture row 70 is read from
        // band row 6.
        const uint8_t* source = bandRows + static_cast<std::ptrdiff_t>(y - bandTop) * bandPitch +
                                static_cast<std::ptrdiff_t>(area.left) * 4;
        std::memcpy(drawing_.row(y) + area.left, source, bytes);
    }
    // The clipped rectangle is what gets recorded, under the band's top row.
    openFrame_.add(area, bandTop);
}

bool WholeFrames::completeFrame() {
    // The lock order is the same as in resize, drawing then completed, so the two cannot deadlock.
    std::lock_guard<std::mutex> drawingGuard(drawingLock_);
    std::lock_guard<std::mutex> completedGuard(completedLock_);
    // A frame with no changes still counts as completed.
    ++completedFrames_;
    if (openFrame_.empty()) return false;
    const bool wasShown = unshown_.empty();
    for (const Rect& r : openFrame_.get()) {
        // Clipped again because a resize between present and here can have shrunk the pictures
        // below a recorded rectangle.
        const Rect area = clipTo(r, completed_.width, completed_.height);
        if (!coversPixels(area)) continue;
        const std::size_t pixels = static_cast<std::size_t>(area.right - area.left);
        for (int32_t y = area.top; y < area.bottom; ++y) {
            std::copy_n(drawing_.row(y) + area.left, pixels, completed_.row(y) + area.left);
        }
    }
    unshown_.addAll(openFrame_);
    openFrame_.clear();
    // Example: unshown_ was empty and this frame added two bands, so the result is true. At the
    // next frame end, before a flush, it is false.
    return wasShown && !unshown_.empty();
}

std::size_t WholeFrames::showChanges(const std::vector<Rect>& alsoShow, const Show& show, std::vector<Rect>& shown) {
    shown.clear();
    std::lock_guard<std::mutex> guard(completedLock_);
    const auto showArea = [&](const Rect& r) {
        const Rect area = clipTo(r, completed_.width, completed_.height);
        if (!coversPixels(area)) return;
        // The pitch, width * 4, fits an int32 because resize checks it.
        show(reinterpret_cast<const uint8_t*>(completed_.row(area.top) + area.left), completed_.width * 4, area);
        shown.push_back(area);
    };
    for (const Rect& r : unshown_.get()) showArea(r);
    // Taken before the alsoShow areas are appended, so it counts only the frame changes.
    const std::size_t changed = shown.size();
    for (const Rect& r : alsoShow) showArea(r);
    // Only the frame changes are forgotten; alsoShow is never recorded.
    unshown_.clear();
    return changed;
}

bool WholeFrames::hasChanges() const {
    std::lock_guard<std::mutex> guard(completedLock_);
    return !unshown_.empty();
}

void WholeFrames::resize(int32_t width, int32_t height) {
    std::lock_guard<std::mutex> drawingGuard(drawingLock_);
    std::lock_guard<std::mutex> completedGuard(completedLock_);
    drawing_.resize(width, height);
    completed_.resize(width, height);
}

int32_t WholeFrames::getWidth() const {
    // The size is read under the completed lock because resize changes it while holding that lock.
    std::lock_guard<std::mutex> guard(completedLock_);
    return completed_.width;
}

int32_t WholeFrames::getHeight() const {
    std::lock_guard<std::mutex> guard(completedLock_);
    return completed_.height;
}

uint64_t WholeFrames::getCompletedFrameCount() const {
    std::lock_guard<std::mutex> guard(completedLock_);
    return completedFrames_;
}

}  // namespace tessary
