#pragma once
// The sampling family: one template, specialised by filter and source format,
// over a path that supplies the row operations. Only templates live here, so
// that a path compiled for a wider instruction set gets its own copy.
//
// What a sampling path provides, for the rows of a batch or each for one
// destination row:
//   gatherRows<Format>(columns, rows, count)   nearest: the source pixel of
//                                          each column of each row, as a
//                                          32-bit pixel value
//   interpolateRows<Format>(row, first, count, vertical)   bilinear, first
//                                          step: source columns first ..
//                                          first + count - 1 of both rows
//                                          weighted, 4 × 16 bits each
//   interpolateColumns(vertical, columns, out)   bilinear, second step
//   tint(in, out, count, weights)          each byte times its tint weight

#include <cstddef>
#include <cstdint>
#include <utility>

#include <tessary/pixel/PixelFormat.h>
#include <tessary/pixel/TransformedBlit.h>
#include "pixel/kernels/SampleTables.h"

namespace tessary::kernels {

template <class Path, Filter F, PixelFormat Format>
struct SampleKernel {
    static void sampleRows(const SampleColumns& columns, const SampleRow* rows, int32_t count, uint16_t* vertical) {
        if constexpr (F == Filter::Nearest) {
            Path::template gatherRows<Format>(columns, rows, count);
        } else {
            for (int32_t r = 0; r < count; ++r) {
                Path::template interpolateRows<Format>(rows[r], columns.first, columns.spanCount, vertical);
                Path::interpolateColumns(vertical, columns, rows[r].out);
            }
        }
    }
};

template <class Path, std::size_t... Index>
constexpr SampleKernelTable makeSampleKernelTable(std::index_sequence<Index...>) {
    return SampleKernelTable{{&SampleKernel<Path, sampleIndexFilter(Index), sampleIndexFormat(Index)>::sampleRows...}};
}

template <class Path>
constexpr SampleKernels makeSampleKernels() {
    return SampleKernels{makeSampleKernelTable<Path>(std::make_index_sequence<kSampleKernelCount>{}), &Path::tint};
}

}  // namespace tessary::kernels
