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

// Calls kernelRow.exactRun(x, count) for the head and for the tail (each only
// when it has pixels) and kernelRow.vectorGroups(x, groups) for the body;
// row points at column 0 of the row.
template <class KernelRow>
inline void traverseRow(const uint8_t* row, int32_t left, int32_t right, const KernelRow& kernelRow) {
    const RowSegments segments = splitRow(reinterpret_cast<std::uintptr_t>(row), left, right);
    if (segments.first > left) kernelRow.exactRun(left, segments.first - left);
    if (segments.bodyEnd > segments.first)
        kernelRow.vectorGroups(segments.first, (segments.bodyEnd - segments.first) / kGroupPixels);
    if (right > segments.bodyEnd) kernelRow.exactRun(segments.bodyEnd, right - segments.bodyEnd);
}

}  // namespace tessary::kernels
