#pragma once
// The sampling family of the transformed blit: what one member is handed for
// a batch of destination rows, and the table of every member on each kernel
// path. blitTransformed resolves each row of samples into a scratch row of
// 32-bit pixels with these, then hands the rows to the blit family for the
// mixing.

#include <array>
#include <cstddef>
#include <cstdint>

#include <tessary/pixel/KernelPath.h>
#include <tessary/pixel/PixelFormat.h>
#include <tessary/pixel/TransformedBlit.h>

namespace tessary::kernels {

// Bilinear weights have 7 bits: a product of two stays within 14 bits, so a
// channel times a row weight fits a signed 16-bit lane (255 × 128) and the
// whole four-pixel sum a 32-bit one.
constexpr int kBilinearOne = 128;
constexpr int kBilinearShift = 14;

// How a nearest row's source columns follow each other: in a run forwards or
// backwards (a 1:1 scale, flipped or not), or anyhow (a table lookup each).
enum class ColumnOrder { Table, Forward, Backward };

// The drawn columns of one request, the same for every row.
struct SampleColumns {
    int32_t count;  // drawn columns
    // Nearest: the byte offset of each column's source pixel from the source
    // rect's left edge; they run one way, up or down. Bilinear: the column x0
    // of each, counted from `first`.
    const int32_t* offsets;
    // Bilinear: each column's two weights, 128 - fx in the low and fx in the
    // high 16 bits (fx 0 where the edge is clamped).
    const uint32_t* weights;
    ColumnOrder order;  // nearest only; Forward and Backward start at offsets[0]
    // Bilinear: the source columns a row interpolates vertically, first ..
    // first + spanCount - 1 of the source rect; the slot after them in the
    // vertical scratch is zero, for the right column of a clamped edge.
    int32_t first;
    int32_t spanCount;
    // Nearest, ColumnOrder::Table, for paths that load the pixels of a group
    // of kColumnGroup columns at once and permute them: each group's lowest
    // offset, a mask of the source pixels its columns reach from there (bit
    // i: pixel i; 0 when they reach past 32), and each column's pixel counted
    // from its group's lowest.
    const int32_t* groupLowest;
    const uint32_t* groupReach;
    const int32_t* groupLanes;
};

constexpr int32_t kColumnGroup = 16;

// One destination row: its source rows, each at the source rect's left edge,
// `upper` (nearest: the only one), `lower` and the lower's weight fy, and
// where its samples go.
struct SampleRow {
    const uint8_t* upper;
    const uint8_t* lower;
    int lowerWeight;
    uint32_t* out;
};

// Samples `count` destination rows, a batch in one call; bilinear members
// use `vertical` (4 × 16 bits per span column, plus the zero slot) as their
// own scratch.
using SampleRowsFn = void (*)(const SampleColumns& columns, const SampleRow* rows, int32_t count, uint16_t* vertical);

// The tint of one request: each byte of a sample times its weight (toWeight
// of the tint's component), >> 8; alphaFill is ORed in first (0xFF000000 for
// a source without alpha, so that its alpha counts as 255).
struct TintWeights {
    uint16_t weight[4];  // blue, green, red, alpha
    uint32_t alphaFill;
};

// Tints `count` pixels: 32-bit pixel values read from `in` (a scratch row, or
// a 32-bit source row itself), written to `out` (may be `in`).
using TintRowFn = void (*)(const uint8_t* in, uint32_t* out, int32_t count, const TintWeights& tint);

constexpr std::size_t kSampleKernelCount = std::size_t{kFilterCount} * kPixelFormatCount;
using SampleKernelTable = std::array<SampleRowsFn, kSampleKernelCount>;

constexpr std::size_t sampleKernelIndex(Filter filter, PixelFormat format) {
    return static_cast<std::size_t>(filter) * kPixelFormatCount + static_cast<std::size_t>(format);
}
constexpr Filter sampleIndexFilter(std::size_t index) { return static_cast<Filter>(index / kPixelFormatCount); }
constexpr PixelFormat sampleIndexFormat(std::size_t index) {
    return static_cast<PixelFormat>(index % kPixelFormatCount);
}
static_assert(sampleKernelIndex(static_cast<Filter>(kFilterCount - 1),
                                static_cast<PixelFormat>(kPixelFormatCount - 1)) == kSampleKernelCount - 1);

struct SampleKernels {
    SampleKernelTable sample;
    TintRowFn tint;
};

extern const SampleKernels kPortableSampleKernels;
#if defined(TESSARY_SIMD)
extern const SampleKernels kSse2SampleKernels;
extern const SampleKernels kAvx2SampleKernels;
extern const SampleKernels kAvx512SampleKernels;
#endif

// The sampling kernels of a path the processor runs (the caller has checked).
const SampleKernels& getSampleKernels(KernelPath path);

}  // namespace tessary::kernels
