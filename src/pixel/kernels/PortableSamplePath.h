/*
 * Pixel-at-a-time versions of the row operations SampleKernel calls, each writing 32-bit pixels
 * through storePixel in the byte order the blit kernels read. The nearest filter copies each
 * column's source pixel straight into the output row. The bilinear filter takes two steps per row:
 * interpolateRows first fills `vertical` with both source rows weighed together, and only then
 * does interpolateColumns read pairs from it. tint works on finished pixels.
 */
#pragma once
// The sampling rows without intrinsics, a pixel at a time: for processors
// without them, and the reference the vector paths are tested against.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <tessary/pixel/PixelFormat.h>
#include "pixel/kernels/SampleOps.h"
#include "pixel/kernels/SampleTables.h"
#include "pixel/kernels/SourceReader.h"

namespace tessary::kernels {

struct PortableSamplePath {
    template <PixelFormat Format>
    static void gatherRows(const SampleColumns& columns, const SampleRow* rows, int32_t count) {
        for (int32_t r = 0; r < count; ++r) gatherRow<Format>(rows[r].upper, columns, rows[r].out);
    }

    template <PixelFormat Format>
    static void gatherRow(const uint8_t* row, const SampleColumns& columns, uint32_t* out) {
        using Reader = SourceReader<Format>;
        const int32_t* const offsets = columns.offsets;
        // Table order looks up each column's own offset; Forward and Backward use only offsets[0]
        // and step from there.
        if (columns.order == ColumnOrder::Table) {
            for (int32_t k = 0; k < columns.count; ++k) storePixel(out, k, Reader::read(row + offsets[k]));
            return;
        }
        // One whole source pixel per column, so Bgr24 read backwards steps -3 bytes.
        const std::ptrdiff_t step = columns.order == ColumnOrder::Forward ? Reader::kBytes : -Reader::kBytes;
        const uint8_t* p = row + offsets[0];
        for (int32_t k = 0; k < columns.count; ++k, p += step) storePixel(out, k, Reader::read(p));
    }

    template <PixelFormat Format>
    static void interpolateRows(const SampleRow& rows, int32_t first, int32_t count, uint16_t* vertical) {
        using Reader = SourceReader<Format>;
        // The source rows start at the source rect's left edge, so span column `first` is `first`
        // pixels in, e.g. first 5 of Bgr24 is 15 bytes.
        const uint8_t* upper = rows.upper + std::ptrdiff_t{first} * Reader::kBytes;
        const uint8_t* lower = rows.lower + std::ptrdiff_t{first} * Reader::kBytes;
        for (int32_t k = 0; k < count; ++k)
            kernels::interpolateRows(Reader::read(upper + k * Reader::kBytes), Reader::read(lower + k * Reader::kBytes),
                                     rows.lowerWeight, vertical + 4 * k);
    }

    static void interpolateColumns(const uint16_t* vertical, const SampleColumns& columns, uint32_t* out) {
        // offsets[k] counts from `first` like the vertical slots, so the left pair starts at 4 ×
        // offsets[k] and the right pair follows 4 entries on.
        for (int32_t k = 0; k < columns.count; ++k)
            storePixel(out, k, kernels::interpolateColumns(vertical + 4 * columns.offsets[k], columns.weights[k]));
    }

    static void tint(const uint8_t* in, uint32_t* out, int32_t count, const TintWeights& weights) {
        // `out` may be `in`: each pixel is loaded before its own slot is stored.
        for (int32_t k = 0; k < count; ++k)
            storePixel(out, k, tintPixel(loadWord(in + std::ptrdiff_t{k} * 4), weights));
    }
};

}  // namespace tessary::kernels
