#pragma once
// The row traversal every fill and blit kernel shares, written once: the
// exact rounding for the head and the tail, the vector body in groups of 8 in
// between. Only templates live here, so that a path compiled for a wider
// instruction set gets its own copy.
//
// A kernel hands in a row object with member functions rather than lambdas:
// GCC compiles a lambda without the instruction-set target of the function
// template around it, a member function of a class template gets it.

#include <cstdint>

#include "pixel/kernels/KernelArea.h"

namespace tessary::kernels {

// Which exact run of a row: the head (the pixels before the body, or the
// whole row when it has none) or the tail after the body.
enum class Run { Head, Tail };

constexpr int32_t kNarrowRowPixels = 16;

// Calls kernelRow.exactRun<Run::Head>(x, count) for the head,
// kernelRow.vectorGroups(x, groups) for the body and
// kernelRow.exactRun<Run::Tail>(x, count) for the tail, each only when it has
// pixels; row points at column 0 of the row.
//
// A row object with kNarrowRows takes a row of at most kNarrowRowPixels in
// one call instead, kernelRow.narrowRow(left, count, segments), and draws
// each pixel with the rounding its segment gives it; of a wider row with both
// a head and a tail it draws the two in one call,
// kernelRow.exactEnds(headX, headCount, tailX, tailCount), after the body.
//
// Always inlined into the kernel's row loop, so that the body's registers
// (colour, weights, masks) are set up once per request, not once per row.
template <class KernelRow>
[[gnu::always_inline]] inline void traverseRow(const uint8_t* row, int32_t left, int32_t right,
                                               const KernelRow& kernelRow) {
    const RowSegments segments = splitRow(reinterpret_cast<std::uintptr_t>(row), left, right);
    if constexpr (KernelRow::kNarrowRows) {
        if (right - left <= kNarrowRowPixels) {
            kernelRow.narrowRow(left, right - left, segments);
            return;
        }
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

}  // namespace tessary::kernels
