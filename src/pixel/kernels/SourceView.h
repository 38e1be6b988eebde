#pragma once
// How a blit kernel reads its source: as stored, or any mix of right to left
// (a row shown mirrored), tinted, and every other pixel (a row shown at half
// its size). A mirrored or tinted 32-bit source shown 1:1, or one reduced to
// exactly half with the nearest filter, is drawn by the blit kernels reading
// it so, with no pass of its own; the tint is tintPixel's arithmetic, applied
// to each pixel as it is read, before it is weighed and mixed. Included outside every target region, so that
// each path calls the same baseline code for its pixel-at-a-time reads.

#include <cstddef>
#include <cstdint>

#include <tessary/pixel/PixelFormat.h>
#include "pixel/kernels/SampleOps.h"
#include "pixel/kernels/SampleTables.h"
#include "pixel/kernels/SourceReader.h"

namespace tessary::kernels {

// Bit 0: reversed, bit 1: tinted, bit 2: every other pixel.
enum class SourceView { Plain = 0, Reversed = 1, Tinted = 2, ReversedTinted = 3, EveryOther = 4 };

constexpr int kSourceViewCount = 8;

// In a reversed view, the pixel shown right of a pixel lies left of it.
constexpr bool isReversed(SourceView view) { return (static_cast<int>(view) & 1) != 0; }
constexpr bool isTinted(SourceView view) { return (static_cast<int>(view) & 2) != 0; }
// The pixel shown right of a pixel lies two from it.
constexpr bool isEveryOther(SourceView view) { return (static_cast<int>(view) & 4) != 0; }

constexpr SourceView viewOf(bool reversed, bool tinted, bool everyOther) {
    return static_cast<SourceView>((reversed ? 1 : 0) | (tinted ? 2 : 0) | (everyOther ? 4 : 0));
}

// The source pixel shown `pixels` columns right of the one at p. Computed as
// an address: a register's first lane may show a pixel outside the source,
// which is never read.
template <PixelFormat Format, SourceView View>
inline const uint8_t* shownAt(const uint8_t* p, std::ptrdiff_t pixels) {
    const std::ptrdiff_t steps = (isReversed(View) ? -pixels : pixels) * (isEveryOther(View) ? 2 : 1);
    const std::ptrdiff_t bytes = steps * bytesPerPixel(Format);
    return reinterpret_cast<const uint8_t*>(reinterpret_cast<std::uintptr_t>(p) + static_cast<std::uintptr_t>(bytes));
}

// Asks for `bytes` of a source row in the order a view reads them, from the
// pixel shown first at p on. Always inlined: GCC drops the calls of a
// function that only prefetches.
template <SourceView View>
[[gnu::always_inline]] inline void prefetchShown(const uint8_t* p, int32_t bytes) {
    constexpr std::ptrdiff_t kLine = 64;
    const auto first = reinterpret_cast<std::uintptr_t>(p);
    for (std::ptrdiff_t offset = 0; offset < bytes; offset += kLine)
        __builtin_prefetch(
            reinterpret_cast<const void*>(first + static_cast<std::uintptr_t>(isReversed(View) ? -offset : offset)));
}

// One pixel at a time through a view.
template <PixelFormat Format, SourceView View>
struct ViewReader {
    static_assert(View == SourceView::Plain || bytesPerPixel(Format) == 4, "only 32-bit sources are viewed");
    TintWeights tint;

    // The pixel shown i columns right of the one at p.
    uint32_t read(const uint8_t* p, int32_t i) const {
        const uint32_t s = SourceReader<Format>::read(shownAt<Format, View>(p, i));
        if constexpr (isTinted(View))
            return tintPixel(s, tint);
        else
            return s;
    }
};

}  // namespace tessary::kernels
