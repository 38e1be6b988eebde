/*
 * Computes, for one position of a transformed blit's rect, the 32-bit pixel that blitTransformed
 * would mix there, without touching any target. checkRequest turns checkTransformed's verdict on a
 * width × height rect into exceptions. sampleTransformed then finds the position's centre on each
 * axis with the same Axis arithmetic. It lays out a request of one column and one row as
 * drawSampled does, and runs the portable sampling and tint kernels on it.
 */
#include "pixel/TransformedSample.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include <tessary/pixel/PixelFormat.h>
#include "pixel/TintWeights.h"
#include "pixel/TransformAxis.h"
#include "pixel/TransformedArguments.h"
#include "pixel/kernels/SampleOps.h"
#include "pixel/kernels/SampleTables.h"

namespace tessary {

namespace {

void checkRequest(const IImage& source, const BlitTransform& transform, int32_t width, int32_t height, int32_t column,
                  int32_t row) {
    // Only the rect's size matters here. A width or height below 1 gives EmptyRect and reaches the
    // default branch.
    switch (checkTransformed(source, Rect{0, 0, width, height}, transform)) {
        case TransformedArguments::Draw: break;
        case TransformedArguments::EmptySourceRect:
        case TransformedArguments::SourceRectOutside:
            throw std::invalid_argument("sampleTransformed: the source rectangle holds no pixel of the source");
        case TransformedArguments::UnknownCode:
            throw std::invalid_argument("sampleTransformed: a source format, filter or flip outside its codes");
        default: throw std::invalid_argument("sampleTransformed: the position lies outside the rect");
    }
    if (column < 0 || row < 0 || column >= width || row >= height)
        throw std::invalid_argument("sampleTransformed: the position lies outside the rect");
}

}  // namespace

uint32_t sampleTransformed(const IImage& source, const BlitTransform& transform, int32_t width, int32_t height,
                           int32_t column, int32_t row) {
    checkRequest(source, transform, width, height, column, row);
    const Rect& sourceRect = transform.sourceRect;
    const PixelFormat format = source.getFormat();
    const auto flip = static_cast<uint32_t>(transform.flip);
    const Axis x{int64_t{sourceRect.right} - sourceRect.left, width, (flip & 1) != 0};
    const Axis y{int64_t{sourceRect.bottom} - sourceRect.top, height, (flip & 2) != 0};
    // Constructing a Walk at an index yields that index's centre directly, without stepping from
    // 0.
    const int64_t xCenter = Axis::Walk(x, column).center();
    const int64_t yCenter = Axis::Walk(y, row).center();

    // One column of one row, laid out as blitTransformed lays out a whole
    // request for the sampling kernels.
    const int32_t bytes = bytesPerPixel(format);
    const ImageReadLock lock(source);
    const std::ptrdiff_t pitch = source.getPitch();
    const uint8_t* const sourceLeft =
        lock.pixels() + std::ptrdiff_t{sourceRect.top} * pitch + std::ptrdiff_t{sourceRect.left} * bytes;
    int32_t offset = 0;
    uint32_t weights = 0;
    // Value-initialized, so the group pointers stay null and first stays 0 unless set below.
    kernels::SampleColumns columns{};
    columns.count = 1;
    columns.offsets = &offset;
    columns.weights = &weights;
    // With nearest, one Forward column whose offset is in bytes matches the 1:1 layout of
    // drawSampled.
    columns.order = kernels::ColumnOrder::Forward;
    uint32_t pixel = 0;
    kernels::SampleRow sampleRow{nullptr, nullptr, 0, &pixel};
    // Bilinear: the two span columns and the zero slot after them.
    uint16_t vertical[4 * 3] = {};
    if (transform.filter == Filter::Nearest) {
        offset = static_cast<int32_t>(xCenter >> 16) * bytes;
        sampleRow.upper = sourceLeft + (yCenter >> 16) * pitch;
    } else {
        const Axis::Bilinear u = x.bilinear(xCenter);
        const Axis::Bilinear v = y.bilinear(yCenter);
        weights = static_cast<uint32_t>(kernels::kBilinearOne - u.weight) | static_cast<uint32_t>(u.weight) << 16;
        // The span starts at the left index, so the column's relative offset stays 0. The span
        // count is 2, or 1 when the index is clamped to the last column.
        columns.first = static_cast<int32_t>(u.index);
        columns.spanCount = static_cast<int32_t>(std::min(u.index + 2, x.sourceSize) - u.index);
        sampleRow.upper = sourceLeft + v.index * pitch;
        // As in drawSampled, the clamped bottom row reuses upper instead of reading below the
        // source rect.
        sampleRow.lower = v.weight != 0 ? sampleRow.upper + pitch : sampleRow.upper;
        sampleRow.lowerWeight = v.weight;
    }
    // The portable kernels are used whatever path is active, so the result does not depend on the
    // active path.
    const kernels::SampleKernels& portable = kernels::getSampleKernels(KernelPath::Portable);
    portable.sample[kernels::sampleKernelIndex(transform.filter, format)](columns, &sampleRow, 1, vertical);
    // Also with a white tint: it fills in the alpha of a format without one.
    portable.tint(reinterpret_cast<const uint8_t*>(&pixel), &pixel, 1, tintWeights(transform.tint, format));
    return kernels::loadPixel(&pixel, 0);
}

}  // namespace tessary
