#pragma once
// Where a kernel draws: the part of its area inside the target, and how each
// row splits into an exact head, a vector body in groups of 8 and an exact
// tail. The split is decided from each row's actual address, so which pixels
// take which path (and so which rounding) depends on where the row lies in
// memory, not only on its columns.

#include <cstddef>
#include <cstdint>

#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/IImage.h>

namespace tessary::kernels {

constexpr int32_t kGroupPixels = 8;
constexpr int32_t kShortRowPixels = 7;

// The intersection with the target's bounds, or an empty rect when nothing of
// the target is covered. A target without pixels covers nothing.
inline Rect clipToTarget(const IImage& target, const Rect& area) {
    const Rect bounds{0, 0, target.getWidth(), target.getHeight()};
    if (!coversPixels(bounds) || !coversPixels(area)) return Rect{};
    const Rect clipped = intersect(bounds, area);
    return coversPixels(clipped) ? clipped : Rect{};
}

struct RowSegments {
    int32_t first;    // first column of the body (16-byte aligned)
    int32_t bodyEnd;  // one past its last column; equals first when there is no body
};

// rowAddress is the address of column 0 of the row; left < right.
inline RowSegments splitRow(std::uintptr_t rowAddress, int32_t left, int32_t right) {
    // Aligned vector stores need pixels on 4-byte boundaries; a row that is
    // not (never built by this system) is drawn on the exact path only.
    if (right - left <= kShortRowPixels || rowAddress % 4 != 0) return RowSegments{right, right};
    const std::uintptr_t leftAddress = rowAddress + std::uintptr_t(left) * 4u;
    const auto headPixels = static_cast<int32_t>(((~leftAddress + 1) & 15u) / 4);
    const int32_t first = left + headPixels;
    const int32_t bodyEnd = first + ((right - first) & ~(kGroupPixels - 1));
    return RowSegments{first, bodyEnd};
}

// Asks for the target's rows before the first is drawn. A small draw lands
// on rows far apart in memory, rarely in cache; asked for together, their
// misses overlap instead of following one another. Wide draws stream and
// leave this to the processor's own prefetcher. Always inlined: GCC takes a
// function that only prefetches for one without effect and drops its calls.
[[gnu::always_inline]] inline void prefetchRows(const uint8_t* first, std::ptrdiff_t pitch, int32_t rows,
                                                int32_t rowBytes) {
    constexpr int32_t kMaxRows = 32;
    constexpr int32_t kMaxRowBytes = 128;
    if (rows > kMaxRows || rowBytes > kMaxRowBytes) return;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* const p = first + y * pitch;
        __builtin_prefetch(p);
        __builtin_prefetch(p + rowBytes - 1);
    }
}

}  // namespace tessary::kernels
