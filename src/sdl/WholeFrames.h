#pragma once
// The picture of an SDL device context, kept so that the display only ever
// gets whole frames. Bands land in the drawing picture as the workers present
// them; at a frame end, what the frame changed is copied to the completed
// picture, which therefore always holds the last completed frame and nothing
// of a later one. The main thread shows from the completed picture only, the
// rectangles that frames completed since it last looked.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <tessary/pixel/Geometry.h>

namespace tessary {

// Rectangles keyed by the band they came from: those of one band are kept as
// their union, so frames that follow each other faster than the display takes
// them cost it one copy per band.
class BandRects {
public:
    BandRects();
    void add(const Rect& rect, int32_t bandTop);
    void addAll(const BandRects& other);
    void clear();
    bool empty() const { return rects_.empty(); }
    const std::vector<Rect>& get() const { return rects_; }

private:
    // Beyond this many bands, all is merged into one bounding box: a few
    // clean pixels more, and a bound on one flush.
    static constexpr std::size_t kMaxRects = 256;

    std::vector<Rect> rects_;
    std::vector<int32_t> bandTops_;  // the bandTop of each entry; -1 once merged
};

class WholeFrames {
public:
    // Pixels of the completed picture: rows `pitch` bytes apart, 32 bits
    // each, blue, green and red in bytes 0-2, starting at the rectangle's
    // top left pixel.
    using Show = std::function<void(const uint8_t* pixels, int32_t pitch, const Rect& area)>;

    // Both pictures start black. Throws std::invalid_argument for a size below
    // 1 and std::length_error when they do not fit in memory.
    WholeFrames(int32_t width, int32_t height);
    WholeFrames(const WholeFrames&) = delete;
    WholeFrames& operator=(const WholeFrames&) = delete;

    // As IDeviceContext::present, one caller at a time; clipped to the picture.
    void present(const uint8_t* bandRows, int32_t bandPitch, const Rect& dirty, int32_t bandTop);
    // As IDeviceContext::frameCompleted. True when the completed picture now
    // has changes that nobody has been shown and had none before: the time to
    // wake whoever shows them.
    bool completeFrame();

    // Calls `show` for every rectangle that completed frames changed since
    // the last call, and for every one of `alsoShow`, all from the same
    // completed frame (no frame completes meanwhile), and forgets the changes.
    // `shown` receives the rectangles `show` got, clipped to the picture,
    // those of the frames first. Returns how many of them the frames changed.
    std::size_t showChanges(const std::vector<Rect>& alsoShow, const Show& show, std::vector<Rect>& shown);
    bool hasChanges() const;

    // A picture of another size, keeping what both sizes share. The drawing
    // picture and the completed one keep their parts of it.
    void resize(int32_t width, int32_t height);

    int32_t getWidth() const;
    int32_t getHeight() const;
    uint64_t getCompletedFrameCount() const;

private:
    struct Picture {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint32_t> pixels;
        void resize(int32_t newWidth, int32_t newHeight);
        uint32_t* row(int32_t y) {
            return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        }
    };

    // Taken by present and completeFrame: the drawing picture and the open frame.
    mutable std::mutex drawingLock_;
    Picture drawing_;
    BandRects openFrame_;
    // Taken by completeFrame and the main thread: the completed picture and
    // what it has not shown yet. Never held while the display is talked to.
    mutable std::mutex completedLock_;
    Picture completed_;
    BandRects unshown_;
    uint64_t completedFrames_ = 0;
};

}  // namespace tessary
