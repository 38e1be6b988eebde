#pragma once
// The row traversal every fill and blit kernel shares, written once: the
// exact rounding for the head and the tail, the vector body in groups of 8 in
// between. Only templates live here, so that a path compiled for a wider
// instruction set gets its own copy.
//
// A kernel hands in a row object with member functions rather than lambdas:
// GCC compiles a lambda without the instruction-set target of the function
// template around it, a member function of a class template gets it.

#include <cstddef>
#include <cstdint>

#include <tessary/pixel/Geometry.h>
#include "pixel/kernels/KernelArea.h"

namespace tessary::kernels {

// Which exact run of a row: the head (the pixels before the body, or the
// whole row when it has none) or the tail after the body.
enum class Run { Head, Tail };

// The widest row a path draws as a narrow row.
constexpr int32_t kNarrowRowPixels = 16;

template <class KernelRow>
constexpr bool isNarrowRow(int32_t pixels) {
    return KernelRow::kNarrowRowMinPixels > 0 && pixels >= KernelRow::kNarrowRowMinPixels && pixels <= kNarrowRowPixels;
}

// The rows a traversal may meet: any, or only rows wider than a narrow row.
enum class Widths { Any, Wide };

// Calls kernelRow.exactRun<Run::Head>(x, count) for the head,
// kernelRow.vectorGroups(x, groups) for the body and
// kernelRow.exactRun<Run::Tail>(x, count) for the tail, each only when it has
// pixels; row points at column 0 of the row.
//
// The row object carries its path's two flags (PathContract.h). Unless
// RowWidths is Wide, one with a kNarrowRowMinPixels above 0 takes a row of
// that many to kNarrowRowPixels pixels in one call instead,
// kernelRow.narrowRow(left, count, segments), and draws each pixel with the
// rounding its segment gives it. One with kRuns draws a wider row's head and
// tail, when it has both, in one call after the body,
// kernelRow.exactEnds(headX, headCount, tailX, tailCount).
//
// Always inlined into the kernel's row loop, so that the body's registers
// (colour, weights, masks) are set up once per request, not once per row.
template <Widths RowWidths = Widths::Any, class KernelRow>
[[gnu::always_inline]] inline void traverseRow(const uint8_t* row, int32_t left, int32_t right,
                                               const KernelRow& kernelRow) {
    const RowSegments segments = splitRow(reinterpret_cast<std::uintptr_t>(row), left, right);
    if constexpr (RowWidths == Widths::Any && KernelRow::kNarrowRowMinPixels > 0) {
        if (isNarrowRow<KernelRow>(right - left)) {
            kernelRow.narrowRow(left, right - left, segments);
            return;
        }
    }
    if constexpr (KernelRow::kRuns) {
        // Wider, the row has a body; a head and a tail are drawn together
        // after it, so that no masked store precedes a load of the body.
        if (segments.first > left && right > segments.bodyEnd) {
            kernelRow.vectorGroups(segments.first, (segments.bodyEnd - segments.first) / kGroupPixels);
            kernelRow.exactEnds(left, segments.first - left, segments.bodyEnd, right - segments.bodyEnd);
            return;
        }
    }
    if (segments.first > left) kernelRow.template exactRun<Run::Head>(left, segments.first - left);
    if (segments.bodyEnd > segments.first)
        kernelRow.vectorGroups(segments.first, (segments.bodyEnd - segments.first) / kGroupPixels);
    if (right > segments.bodyEnd) kernelRow.template exactRun<Run::Tail>(segments.bodyEnd, right - segments.bodyEnd);
}

// Whether a kernel over Path draws a request this many pixels wide out of
// line: beside the narrow-row code, GCC gives a constant both use one
// register for the whole kernel, spills it, and the wide loop, bound by its
// loads, then reloads it for every group. The kernel builds its body again
// there from plain values, so that nothing of the narrow path's escapes.
template <class Path>
constexpr bool isWideRequest(int32_t pixels) {
    return Path::kNarrowRowMinPixels > 0 && pixels > kNarrowRowPixels;
}

// Every row of d, top to bottom: rows.at(y) gives row y's row object, row
// points at column 0 of row d.top and pitch steps from row to row. Rows of a
// target whose pitch is a multiple of 16 all lie alike against the 16-byte
// grid, so narrow rows are split once for the whole request rather than once
// per row; with the masks that follow from the split then fixed, a small
// draw costs little more than its registers.
// Widths::Wide: every row is wider than a narrow row.
template <Widths RowWidths = Widths::Any, class Rows>
[[gnu::always_inline]] inline void traverseRows(uint8_t* row, std::ptrdiff_t pitch, const Rect& d, const Rows& rows) {
    using KernelRow = decltype(rows.at(d.top));
    if constexpr (RowWidths == Widths::Wide) {
        for (int32_t y = d.top; y < d.bottom; ++y, row += pitch)
            traverseRow<Widths::Wide>(row, d.left, d.right, rows.at(y));
        return;
    }
    if constexpr (KernelRow::kNarrowRowMinPixels > 0) {
        if (isNarrowRow<KernelRow>(d.right - d.left) && pitch % 16 == 0) {
            const RowSegments segments = splitRow(reinterpret_cast<std::uintptr_t>(row), d.left, d.right);
            for (int32_t y = d.top; y < d.bottom; ++y) rows.at(y).narrowRow(d.left, d.right - d.left, segments);
            return;
        }
    }
    for (int32_t y = d.top; y < d.bottom; ++y, row += pitch) traverseRow(row, d.left, d.right, rows.at(y));
}

}  // namespace tessary::kernels
