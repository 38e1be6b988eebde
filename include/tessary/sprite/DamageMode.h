#pragma once

#include <cstdint>

namespace tessary {

/// How a band's dirty area is kept and redrawn.
enum class DamageMode : int32_t {
    /// One bounding rectangle per band: whatever was marked in a band is
    /// redrawn within the box around it all. Fewest draws for damage that
    /// lies close together; a band whose changes lie far apart redraws
    /// everything between them.
    Band = 0,
    /// A few disjoint rectangles per band, each drawn with itself as the clip
    /// and presented on its own: changes far apart in a band are redrawn
    /// apart. Marks that overlap, or whose bounding box costs little more
    /// than the marks themselves, are joined; a band holds at most
    /// SpriteDrawer::kMaxBandRects of them.
    Rectangles = 1,
};

}  // namespace tessary
