/*
 * Draws a source rect into a rect of a target, scaled, flipped and tinted. blitTransformedWith
 * checks the request and clips it against the context and the target. Where every shown pixel is a
 * source pixel at step 1 or 2, it hands the source rows straight to a blit kernel through a
 * RowsView. Otherwise drawSampled resolves the sampled columns once. It then samples and tints
 * batches of rows into per-thread scratch and mixes each batch into the target through a RowsView
 * over that scratch. The two public entries differ only in which kernel tables and sampling
 * kernels they pass.
 */
#include <tessary/pixel/TransformedBlit.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include <tessary/pixel/ChannelMath.h>
#include "pixel/TintWeights.h"
#include "pixel/TransformAxis.h"
#include "pixel/TransformedArguments.h"
#include "pixel/kernels/KernelTables.h"
#include "pixel/kernels/SampleTables.h"

namespace tessary {

namespace {

using kernels::ColumnOrder;
using kernels::SampleColumns;
using kernels::SampleKernels;
using kernels::SampleRow;

// The samples of up to this many pixels are resolved before the blit kernel
// mixes them: a batch of rows stays in the first-level cache.
constexpr int32_t kBatchPixels = 4096;

// An IImage over rows the blit kernels read as their source: the scratch rows
// of samples, or the source rows shown, from the first one, every one or
// every other, bottom to top at a negative pitch. Never a target.
class RowsView final : public IImage {
public:
    RowsView(const uint8_t* first, int32_t width, int32_t height, PixelFormat format, int32_t pitch)
        : first_(first), width_(width), height_(height), format_(format), pitch_(pitch) {}

    int32_t getWidth() const override { return width_; }
    int32_t getHeight() const override { return height_; }
    PixelFormat getFormat() const override { return format_; }
    int32_t getPitch() const override { return pitch_; }
    // Writing through a view throws std::logic_error, so a kernel that treated it as a target
    // would fail at once instead of writing into the source or the scratch.
    uint8_t* lock() override { throw std::logic_error("tessary: a row view is read-only"); }
    const uint8_t* lock() const override { return first_; }
    // The view locks nothing itself. Where its rows belong to an image, the caller holds that
    // image's ImageReadLock while the view is in use.
    void unlock() override {}
    void unlock() const override {}

private:
    const uint8_t* first_;
    int32_t width_;
    int32_t height_;
    PixelFormat format_;
    int32_t pitch_;
};

// Per thread, grown to the widest request the thread has drawn and kept.
struct Scratch {
    // One batch of samples: rowsPerBatch × count 32-bit pixels plus slack, where row r starts at r
    // × count.
    std::vector<uint32_t> pixels;
    // One entry per shown column. It first holds a source pixel index, then a byte offset
    // (nearest) or an offset from the span's first column (bilinear).
    std::vector<int32_t> offsets;
    // Bilinear only: each column's weight pair, with the left weight in the low 16 bits and the
    // right weight in the high 16.
    std::vector<uint32_t> weights;
    // Bilinear only: 4 × (spanCount + 1) entries handed to the sample kernel.
    std::vector<uint16_t> vertical;
    std::vector<int32_t> groupLowest;
    std::vector<uint32_t> groupReach;
    std::vector<int32_t> groupLanes;
    // The batch's rows that are actually sampled; nearest repeats are left out.
    std::vector<SampleRow> rows;
    // Batch indices of nearest rows that are copied from the row above instead of sampled.
    std::vector<int32_t> repeats;
};

// thread_local gives each thread its own buffers, so blits on different threads never share
// scratch.
Scratch& threadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

template <class T>
T* atLeast(std::vector<T>& v, std::size_t size) {
    if (v.size() < size) v.resize(size);
    return v.data();
}

// What the request draws, in target pixels, and where its rect lies.
struct Placement {
    Rect visible;
    int64_t left;
    int64_t top;
};

// Shifts the rect by the context's offset in 64 bits, so offsets near the int32 limits cannot
// overflow. It records that shifted origin before clipping, so the first shown destination index
// is visible.left - placement.left. Example: rect 10..30 across with offset 5 becomes 15..35. A
// clip of 0..20 leaves 15..20, starting at destination column 0. A clip of 20..100 leaves 20..35,
// starting at column 5.
bool place(const ClipContext* context, const IImage& target, const Rect& rect, Placement& placement) {
    int64_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    if (context != nullptr) {
        left += context->offset.x;
        right += context->offset.x;
        top += context->offset.y;
        bottom += context->offset.y;
    }
    placement.left = left;
    placement.top = top;
    // A clip for which isEmpty holds means no clip at all. A set clip that covers no pixels hides
    // the whole request.
    if (context != nullptr && !isEmpty(context->clip)) {
        const Rect& clip = context->clip;
        if (!coversPixels(clip)) return false;
        left = std::max<int64_t>(left, clip.left);
        top = std::max<int64_t>(top, clip.top);
        right = std::min<int64_t>(right, clip.right);
        bottom = std::min<int64_t>(bottom, clip.bottom);
    }
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, target.getWidth());
    bottom = std::min<int64_t>(bottom, target.getHeight());
    if (left >= right || top >= bottom) return false;
    // The casts keep every bit, since each bound now lies between 0 and the target's size.
    placement.visible = Rect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                             static_cast<int32_t>(bottom)};
    return true;
}

// Everything a sampled request needs beyond its placement.
struct SampledRequest {
    const IImage& source;
    IImage& target;
    const BlitTransform& transform;
    // Each Axis spans the whole source rect and the whole unclipped rect, so clipped requests
    // sample the same positions as unclipped ones.
    Axis x;
    Axis y;
    // Bgra32 when the samples carry an alpha (the source's or the tint's).
    PixelFormat sampleFormat;
    // The blit kernel for sampleFormat, the mode and whether opacity is below 255. It reads the
    // scratch rows.
    kernels::BlitKernelFn mix;
    int opacityWeight;
};

// The nearest columns in groups (see SampleColumns), from each column's
// source pixel in `offsets`, which then become byte offsets. The pixels run
// one way, so a group's lowest is at one of its ends.
void groupColumns(SampleColumns& columns, int32_t* offsets, int32_t bytes, Scratch& scratch) {
    const int32_t groups = (columns.count + kernels::kColumnGroup - 1) / kernels::kColumnGroup;
    int32_t* const lowest = atLeast(scratch.groupLowest, std::size_t(groups));
    uint32_t* const reach = atLeast(scratch.groupReach, std::size_t(groups));
    int32_t* const lanes = atLeast(scratch.groupLanes, std::size_t(columns.count));
    // Example: source pixels 10, 11, 11, 12 give lowest 10 × bytes, a span of 3 pixels, reach
    // 0b111 and lanes 0, 1, 1, 2. A span over 32 pixels gets reach 0, and exactly 32 gets all
    // ones, because 1u << 32 is undefined.
    for (int32_t g = 0; g < groups; ++g) {
        const int32_t first = g * kernels::kColumnGroup;
        const int32_t last = std::min(first + kernels::kColumnGroup, columns.count) - 1;
        const int32_t low = std::min(offsets[first], offsets[last]);
        const int32_t pixels = std::max(offsets[first], offsets[last]) - low + 1;
        lowest[g] = low * bytes;
        reach[g] = pixels > 32 ? 0u : pixels == 32 ? ~0u : (1u << pixels) - 1;
        for (int32_t k = first; k <= last; ++k) lanes[k] = offsets[k] - low;
    }
    // The conversion to bytes waits until the lanes are taken, since the lanes need pixel indices.
    for (int32_t k = 0; k < columns.count; ++k) offsets[k] *= bytes;
    columns.groupLowest = lowest;
    columns.groupReach = reach;
    columns.groupLanes = lanes;
}

// The columns every row samples, into the thread's scratch.
SampleColumns resolveColumns(const SampledRequest& request, const Placement& placement, Scratch& scratch) {
    const Rect& visible = placement.visible;
    const int32_t count = visible.right - visible.left;
    // The first shown column's index within the unclipped rect, so the walk starts where the clip
    // or target edge cut it.
    const int64_t firstIndex = visible.left - placement.left;
    const Axis& x = request.x;
    int32_t* const offsets = atLeast(scratch.offsets, std::size_t(count));
    SampleColumns columns{count, offsets, nullptr, ColumnOrder::Table, 0, 0, nullptr, nullptr, nullptr};
    Axis::Walk walk(x, firstIndex);
    if (request.transform.filter == Filter::Nearest) {
        const int32_t bytes = bytesPerPixel(request.source.getFormat());
        // At equal widths centre j is j × 65536 + 32768. The shown columns are therefore
        // consecutive source pixels, and the kernel needs only the first offset, stepping forward
        // or, flipped, backward. This is reached when the rows differ in scale or the direct route
        // is unavailable.
        if (x.sourceSize == x.destinationSize) {
            columns.order = x.flipped ? ColumnOrder::Backward : ColumnOrder::Forward;
            offsets[0] = static_cast<int32_t>(walk.center() >> 16) * bytes;
            return columns;
        }
        for (int32_t k = 0; k < count; ++k, walk.next()) offsets[k] = static_cast<int32_t>(walk.center() >> 16);
        groupColumns(columns, offsets, bytes, scratch);
        return columns;
    }
    uint32_t* const weights = atLeast(scratch.weights, std::size_t(count));
    // first starts above any index and last below any, so the loop's min and max find the source
    // columns the rows need.
    int64_t first = x.sourceSize;
    int64_t last = 0;
    for (int32_t k = 0; k < count; ++k, walk.next()) {
        const Axis::Bilinear sample = x.bilinear(walk.center());
        offsets[k] = static_cast<int32_t>(sample.index);
        weights[k] = static_cast<uint32_t>(kernels::kBilinearOne - sample.weight) | static_cast<uint32_t>(sample.weight)
                                                                                        << 16;
        first = std::min(first, sample.index);
        last = std::max(last, sample.index);
    }
    // The offsets become relative to the span's first column.
    for (int32_t k = 0; k < count; ++k) offsets[k] -= static_cast<int32_t>(first);
    columns.weights = weights;
    columns.first = static_cast<int32_t>(first);
    // The span reaches one column past the highest left index for its right neighbour, but never
    // past the source. Indices 3..7 of a 10-wide source give span 3..8, count 6. A clamped last
    // index of 9 gives count 10 - first.
    columns.spanCount = static_cast<int32_t>(std::min(last + 2, x.sourceSize) - first);
    return columns;
}

void drawSampled(const SampledRequest& request, const Placement& placement, const SampleKernels& sampling) {
    const IImage& source = request.source;
    const PixelFormat format = source.getFormat();
    const BlitTransform& transform = request.transform;
    Scratch& scratch = threadScratch();
    const SampleColumns columns = resolveColumns(request, placement, scratch);
    const int32_t count = columns.count;

    // The zero slot after the span: the right neighbour of a clamped edge,
    // weighted 0.
    uint16_t* vertical = nullptr;
    // The zero slot moves with spanCount, and the buffer keeps values from earlier requests, so it
    // is zeroed on every call.
    if (transform.filter == Filter::Bilinear) {
        const std::size_t slots = std::size_t(columns.spanCount) + 1;
        vertical = atLeast(scratch.vertical, 4 * slots);
        std::fill(vertical + 4 * (slots - 1), vertical + 4 * slots, uint16_t{0});
    }

    const bool tinted = !isNeutralTint(transform.tint);
    const kernels::TintWeights tint = tintWeights(transform.tint, format);
    const kernels::SampleRowsFn sampleRows = sampling.sample[kernels::sampleKernelIndex(transform.filter, format)];

    const Rect& visible = placement.visible;
    // Example: 1000 shown columns give 4 rows per batch. A row wider than 4096 pixels still gets 1
    // row per batch.
    const int32_t rowsPerBatch = std::max(1, kBatchPixels / count);
    // Four pixels of slack: the scratch is a blit source like any other.
    uint32_t* const pixels = atLeast(scratch.pixels, std::size_t(rowsPerBatch) * std::size_t(count) + 4);
    SampleRow* const sampled = atLeast(scratch.rows, std::size_t(rowsPerBatch));
    int32_t* const repeats = atLeast(scratch.repeats, std::size_t(rowsPerBatch));

    // The source stays locked for the whole loop, since the sampled rows point into it.
    ImageReadLock sourceLock(source);
    const std::ptrdiff_t sourcePitch = source.getPitch();
    const uint8_t* const sourceLeft = sourceLock.pixels() + std::ptrdiff_t{transform.sourceRect.top} * sourcePitch +
                                      std::ptrdiff_t{transform.sourceRect.left} * bytesPerPixel(format);
    const Axis& y = request.y;
    // A 32-bit source row shown 1:1 is tinted straight into the scratch.
    const bool tintsSourceRows = tinted && columns.order == ColumnOrder::Forward && bytesPerPixel(format) == 4;
    // Starts the row walk at the first shown row of the unclipped rect.
    Axis::Walk walk(y, visible.top - placement.top);
    for (int32_t top = visible.top; top < visible.bottom;) {
        const int32_t rows = std::min(rowsPerBatch, visible.bottom - top);
        int32_t sampledCount = 0;
        int32_t repeatCount = 0;
        for (int32_t r = 0; r < rows; ++r, walk.next()) {
            // Row r of the batch always writes to slot r, whether it is sampled or repeated.
            SampleRow row{nullptr, nullptr, 0, pixels + std::ptrdiff_t{r} * count};
            if (transform.filter == Filter::Nearest) {
                row.upper = sourceLeft + (walk.center() >> 16) * sourcePitch;
                // Scaled up, rows repeat: the row above holds this one's samples.
                if (sampledCount > 0 && row.upper == sampled[sampledCount - 1].upper) {
                    // A run of repeats all match the last sampled row. Each repeat copies the row
                    // just above it, which is already filled because the copies below run in
                    // ascending order.
                    repeats[repeatCount++] = r;
                    continue;
                }
            } else {
                const Axis::Bilinear sample = y.bilinear(walk.center());
                row.upper = sourceLeft + sample.index * sourcePitch;
                // At the clamped bottom edge the weight is 0 and the index is the last source row.
                // A pointer one row lower would reach past the source rect, so upper is reused
                // instead.
                row.lower = sample.weight != 0 ? row.upper + sourcePitch : row.upper;
                row.lowerWeight = sample.weight;
            }
            sampled[sampledCount++] = row;
        }
        if (tintsSourceRows) {
            for (int32_t r = 0; r < sampledCount; ++r)
                sampling.tint(sampled[r].upper + columns.offsets[0], sampled[r].out, count, tint);
        } else {
            // The sample kernel fills each sampled row's out slot, and the tint then runs in place
            // over it.
            sampleRows(columns, sampled, sampledCount, vertical);
            if (tinted)
                for (int32_t r = 0; r < sampledCount; ++r)
                    sampling.tint(reinterpret_cast<const uint8_t*>(sampled[r].out), sampled[r].out, count, tint);
        }
        for (int32_t i = 0; i < repeatCount; ++i) {
            uint32_t* const out = pixels + std::ptrdiff_t{repeats[i]} * count;
            std::memcpy(out, out - count, std::size_t(count) * 4);
        }
        // The scratch is read as the batch's rows: count pixels wide, at pitch count × 4, in the
        // samples' format, mapped onto the batch's target rows from source point (0, 0).
        const RowsView samples(reinterpret_cast<const uint8_t*>(pixels), count, rows, request.sampleFormat, count * 4);
        request.mix(samples, request.target, Rect{visible.left, top, visible.right, top + rows}, Point{0, 0},
                    request.opacityWeight);
        top += rows;
    }
}

void blitTransformedWith(const kernels::KernelTables& tables, const SampleKernels& sampling, const ClipContext* context,
                         const IImage& source, IImage& target, BlendMode mode, const Rect& rect,
                         const BlitTransform& transform, uint8_t opacity) {
    // Argument errors come first. A source rect outside the source, or an oversized rect, throws
    // even when opacity, mode or tint would draw nothing. Every other result that is not Draw
    // returns silently.
    switch (checkTransformed(source, rect, transform)) {
        case TransformedArguments::Draw: break;
        case TransformedArguments::SourceRectOutside:
            throw std::invalid_argument(
                "tessary: the source rectangle of a transformed blit reaches outside the source");
        case TransformedArguments::RectTooLarge:
            throw std::invalid_argument(
                "tessary: the rect of a transformed blit is wider or taller than 2^31 - 1 pixels");
        default: return;
    }
    if (opacity == 0 || !isValid(mode) || transform.tint.getAlpha() == 0) return;
    const Rect& sourceRect = transform.sourceRect;
    const int64_t sourceWidth = int64_t{sourceRect.right} - sourceRect.left;
    const int64_t sourceHeight = int64_t{sourceRect.bottom} - sourceRect.top;
    const int64_t width = int64_t{rect.right} - rect.left;
    const int64_t height = int64_t{rect.bottom} - rect.top;
    const PixelFormat format = source.getFormat();
    const auto flip = static_cast<uint32_t>(transform.flip);

    Placement placement;
    if (!place(context, target, rect, placement)) return;
    const Rect& visible = placement.visible;
    const int opacityWeight = toWeight(opacity);
    const auto mixOf = [&](PixelFormat sampleFormat) {
        return tables.blit[kernels::blitKernelIndex(mode, opacity < 255, sampleFormat)];
    };

    const bool flipsX = (flip & 1) != 0;
    const bool flipsY = (flip & 2) != 0;
    const bool tinted = !isNeutralTint(transform.tint);
    // Samples carry an alpha when the source has one or the tint's alpha is below 255.
    const PixelFormat sampleFormat =
        hasAlpha(format) || transform.tint.getAlpha() < 255 ? PixelFormat::Bgra32 : PixelFormat::Bgrx32;

    // Unscaled, or nearest at exactly half the size, every sample is a
    // source pixel: each one (step 1), or every other one of every other row
    // (step 2: shown pixel i of shown row j is source pixel 2i + 1 of row
    // 2j + 1, counted from the far edge when flipped). The blit kernels then
    // read the source itself, bottom to top when flipped so, and a 32-bit
    // one also right to left, tinted or every other pixel as they read it
    // where the path has such a member. Other requests go through samples.
    const bool nearest = transform.filter == Filter::Nearest;
    // Example of step 2: a 200 × 100 source rect shown at 100 × 50 with nearest gives centre (2j +
    // 1) × 65536. Shown pixel j is therefore source pixel 2j + 1, and each shown row advances two
    // source rows.
    const int step = sourceWidth == width && sourceHeight == height                      ? 1
                     : nearest && sourceWidth == 2 * width && sourceHeight == 2 * height ? 2
                                                                                         : 0;
    // The view's row pitch must fit its int32 pitch. Otherwise the request falls back to sampling.
    const int64_t rowPitch = int64_t{step} * source.getPitch();
    const bool viewed = flipsX || tinted || step == 2;
    // Only 4-byte formats get a viewed kernel, and a path's table entry may be null. In either
    // case a request that needs a view is sampled instead.
    const kernels::ViewedBlitKernelFn viewedKernel =
        step != 0 && viewed && bytesPerPixel(format) == 4
            ? tables.viewedBlit[kernels::viewedKernelIndex(kernels::viewOf(flipsX, tinted, step == 2), mode,
                                                           opacity < 255, sampleFormat == PixelFormat::Bgra32)]
            : nullptr;
    if (step != 0 && (!viewed || viewedKernel != nullptr) && rowPitch >= std::numeric_limits<int32_t>::min() &&
        rowPitch <= std::numeric_limits<int32_t>::max()) {
        // The source rows and columns skipped by clipping, step of them per shown pixel.
        const int64_t rowsIn = step * int64_t{visible.top - placement.top};
        const int64_t columnsIn = step * int64_t{visible.left - placement.left};
        const int64_t phase = step - 1;
        // Flipped, source index 2(size - 1 - i) + 1 works out to bottom - 1 - 2i, so no phase is
        // added. Unflipped, step 2 adds 1 to reach the odd index.
        const int64_t row = flipsY ? sourceRect.bottom - 1 - rowsIn : sourceRect.top + phase + rowsIn;
        const auto column =
            static_cast<int32_t>(flipsX ? sourceRect.right - 1 - columnsIn : sourceRect.left + phase + columnsIn);
        ImageReadLock sourceLock(source);
        // The view starts at column 0 of the first shown row's source row and spans the whole
        // source width. The column arrives as the source point, and the height is the visible
        // rows.
        const RowsView rows(sourceLock.pixels() + row * source.getPitch(), source.getWidth(),
                            visible.bottom - visible.top, format, static_cast<int32_t>(flipsY ? -rowPitch : rowPitch));
        if (viewedKernel != nullptr)
            viewedKernel(rows, target, visible, Point{column, 0}, opacityWeight, tintWeights(transform.tint, format));
        else
            mixOf(format)(rows, target, visible, Point{column, 0}, opacityWeight);
        return;
    }

    // Everything the direct route cannot draw goes here: other scales, bilinear, missing viewed
    // kernels, or pitches outside int32.
    const SampledRequest request{source,
                                 target,
                                 transform,
                                 Axis{sourceWidth, width, flipsX},
                                 Axis{sourceHeight, height, flipsY},
                                 sampleFormat,
                                 mixOf(sampleFormat),
                                 opacityWeight};
    drawSampled(request, placement, sampling);
}

}  // namespace

void blitTransformed(KernelPath path, const ClipContext* context, const IImage& source, IImage& target, BlendMode mode,
                     const Rect& rect, const BlitTransform& transform, uint8_t opacity) {
    blitTransformedWith(*kernels::getSupportedKernelPath(path).tables, kernels::getSampleKernels(path), context, source,
                        target, mode, rect, transform, opacity);
}

// Takes the active path for both the blit tables and the sampling kernels.
void blitTransformed(const ClipContext* context, const IImage& source, IImage& target, BlendMode mode, const Rect& rect,
                     const BlitTransform& transform, uint8_t opacity) {
    blitTransformedWith(kernels::getActiveKernels(), kernels::getSampleKernels(getActiveKernelPath()), context, source,
                        target, mode, rect, transform, opacity);
}

}  // namespace tessary
