#pragma once
// How the drawer's target is cut: into horizontal bands of equal height (the
// last may be shorter), and each band into column tiles of equal width.

#include <algorithm>
#include <cstdint>

#include <tessary/pixel/Geometry.h>

namespace tessary {

// Bands (or column tiles) first .. end - 1.
struct BandSpan {
    uint32_t first = 0;
    uint32_t end = 0;
};
using TileSpan = BandSpan;

class BandLayout {
public:
    // Columns per tile. Narrow enough that a sprite-sized dirty rectangle
    // walks a small share of its band, wide enough that a small sprite is
    // listed in one tile, seldom two. Very wide targets get wider tiles, so
    // that the empty lists stay few.
    static constexpr uint32_t kTileWidth = 64;
    static constexpr uint32_t kMaxTilesPerBand = 256;

    // width and height in 1 .. INT32_MAX, bandHeight at least 1 and at most height.
    BandLayout(uint32_t width, uint32_t height, uint32_t bandHeight)
        : width_(width),
          height_(height),
          bandHeight_(bandHeight),
          // Rounded up without forming height + bandHeight - 1, which could wrap.
          bandCount_(height / bandHeight + (height % bandHeight != 0 ? 1 : 0)),
          tileWidth_(std::max(kTileWidth, width / kMaxTilesPerBand + (width % kMaxTilesPerBand != 0 ? 1 : 0))),
          tilesPerBand_(width / tileWidth_ + (width % tileWidth_ != 0 ? 1 : 0)) {}

    uint32_t getWidth() const { return width_; }
    uint32_t getHeight() const { return height_; }
    uint32_t getBandHeight() const { return bandHeight_; }
    uint32_t getBandCount() const { return bandCount_; }
    uint32_t getTileWidth() const { return tileWidth_; }
    uint32_t getTilesPerBand() const { return tilesPerBand_; }

    Rect getTarget() const { return Rect{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)}; }

    // Band `index` over the full width.
    Rect getBandArea(uint32_t index) const {
        // In 64 bits: the end of the last band may lie past INT32_MAX before it
        // is capped at the height.
        const uint64_t top = uint64_t{index} * bandHeight_;
        const uint64_t bottom = std::min<uint64_t>(height_, top + bandHeight_);
        return Rect{0, static_cast<int32_t>(top), static_cast<int32_t>(width_), static_cast<int32_t>(bottom)};
    }

    // The bands a rectangle shares pixels with; none for one beside the target.
    BandSpan getBandSpan(const Rect& rect) const {
        // Bands span the full width, so sharing a pixel with one is a matter of rows.
        if (!shareAnyPixel(rect, getTarget())) return BandSpan{};
        const auto top = static_cast<uint64_t>(std::max(rect.top, 0));
        const auto bottom = static_cast<uint64_t>(std::min(rect.bottom, static_cast<int32_t>(height_)));
        return BandSpan{static_cast<uint32_t>(top / bandHeight_),
                        static_cast<uint32_t>((bottom + bandHeight_ - 1) / bandHeight_)};
    }

    // The column tiles of a rectangle that shares pixels with the target.
    TileSpan getTileSpan(const Rect& rect) const {
        // The clamped columns of such a rectangle are not empty.
        const auto left = static_cast<uint32_t>(std::max(rect.left, 0));
        const auto right = static_cast<uint32_t>(std::min<int64_t>(rect.right, width_));
        return TileSpan{left / tileWidth_, (right - 1) / tileWidth_ + 1};
    }

private:
    uint32_t width_;
    uint32_t height_;
    uint32_t bandHeight_;
    uint32_t bandCount_;
    uint32_t tileWidth_;
    uint32_t tilesPerBand_;
};

}  // namespace tessary
