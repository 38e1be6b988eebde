#pragma once
// The kernel signatures, the layout of the two dispatch tables and the
// registry of kernel paths. Each path provides one pair of tables, generated
// from the kernel templates; the dispatchers place and reject a request, then
// look up one entry of the active path's tables.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/IImage.h>
#include <tessary/pixel/KernelPath.h>
#include <tessary/pixel/PixelFormat.h>
#include "pixel/kernels/SampleTables.h"
#include "pixel/kernels/SourceView.h"

namespace tessary::kernels {

// Per-request values, computed once before any pixel is touched.
struct FillRequest {
    uint32_t color;     // packed colour, alpha in byte 3
    int alpha;          // the colour's alpha, 255 for opaque kinds
    int opacityWeight;  // toWeight(opacity)
};

// area: the placed rectangle, clipped and inside the target, not empty.
using FillKernelFn = void (*)(IImage& target, const Rect& area, const FillRequest& request);

// area: the destination rectangle inside the target whose source pixels
// exist, not empty; sourcePoint: the source pixel of its top-left corner.
using BlitKernelFn = void (*)(const IImage& source, IImage& target, const Rect& area, const Point& sourcePoint,
                              int opacityWeight);

// The same for a 32-bit source read through a view other than Plain;
// sourcePoint is the source pixel shown at the area's top-left corner. A
// path whose bodies read no tinted (or every-other) view has null in those
// members.
using ViewedBlitKernelFn = void (*)(const IImage& source, IImage& target, const Rect& area, const Point& sourcePoint,
                                    int opacityWeight, const TintWeights& tint);

// A kernel is chosen by the blend mode, whether an opacity below 255 applies,
// and the colour's kind (opaque or translucent) or the source's format.
constexpr std::size_t kOpacityCases = 2;
constexpr std::size_t kColorCases = 2;
constexpr std::size_t kFillKernelCount = std::size_t{kBlendModeCount} * kOpacityCases * kColorCases;
constexpr std::size_t kBlitKernelCount = std::size_t{kBlendModeCount} * kOpacityCases * kPixelFormatCount;

// A viewed kernel by the view, the mode, the opacity case and whether the
// source is weighed by its alpha (Bgra32) or not (Bgrx32).
constexpr std::size_t kViewedCases = kSourceViewCount - 1;
constexpr std::size_t kAlphaCases = 2;
constexpr std::size_t kViewedBlitKernelCount = kViewedCases * kBlendModeCount * kOpacityCases * kAlphaCases;

using FillKernelTable = std::array<FillKernelFn, kFillKernelCount>;
using BlitKernelTable = std::array<BlitKernelFn, kBlitKernelCount>;
using ViewedBlitKernelTable = std::array<ViewedBlitKernelFn, kViewedBlitKernelCount>;

// Fill index: (mode, opacity below 255, translucent colour).
constexpr std::size_t fillKernelIndex(BlendMode mode, bool withOpacity, bool translucent) {
    return (static_cast<std::size_t>(mode) * kOpacityCases + (withOpacity ? 1 : 0)) * kColorCases +
           (translucent ? 1 : 0);
}
constexpr BlendMode fillIndexMode(std::size_t index) {
    return static_cast<BlendMode>(index / (kOpacityCases * kColorCases));
}
constexpr bool fillIndexWithOpacity(std::size_t index) { return index / kColorCases % kOpacityCases == 1; }
constexpr bool fillIndexTranslucent(std::size_t index) { return index % kColorCases == 1; }

// Blit index: (mode, opacity below 255, source format).
constexpr std::size_t blitKernelIndex(BlendMode mode, bool withOpacity, PixelFormat format) {
    return (static_cast<std::size_t>(mode) * kOpacityCases + (withOpacity ? 1 : 0)) * kPixelFormatCount +
           static_cast<std::size_t>(format);
}
constexpr BlendMode blitIndexMode(std::size_t index) {
    return static_cast<BlendMode>(index / (kOpacityCases * kPixelFormatCount));
}
constexpr bool blitIndexWithOpacity(std::size_t index) { return index / kPixelFormatCount % kOpacityCases == 1; }
constexpr PixelFormat blitIndexFormat(std::size_t index) { return static_cast<PixelFormat>(index % kPixelFormatCount); }

// Viewed index: (view other than Plain, mode, opacity below 255, weighed by alpha).
constexpr std::size_t viewedKernelIndex(SourceView view, BlendMode mode, bool withOpacity, bool weighsAlpha) {
    return ((static_cast<std::size_t>(view) - 1) * kBlendModeCount + static_cast<std::size_t>(mode)) * kOpacityCases *
               kAlphaCases +
           (withOpacity ? 1 : 0) * kAlphaCases + (weighsAlpha ? 1 : 0);
}
constexpr SourceView viewedIndexView(std::size_t index) {
    return static_cast<SourceView>(index / (kBlendModeCount * kOpacityCases * kAlphaCases) + 1);
}
constexpr BlendMode viewedIndexMode(std::size_t index) {
    return static_cast<BlendMode>(index / (kOpacityCases * kAlphaCases) % kBlendModeCount);
}
constexpr bool viewedIndexWithOpacity(std::size_t index) { return index / kAlphaCases % kOpacityCases == 1; }
constexpr PixelFormat viewedIndexFormat(std::size_t index) {
    return index % kAlphaCases == 1 ? PixelFormat::Bgra32 : PixelFormat::Bgrx32;
}

constexpr bool viewedIndicesRoundTrip() {
    for (std::size_t i = 0; i < kViewedBlitKernelCount; ++i)
        if (viewedKernelIndex(viewedIndexView(i), viewedIndexMode(i), viewedIndexWithOpacity(i),
                              viewedIndexFormat(i) == PixelFormat::Bgra32) != i)
            return false;
    return true;
}
static_assert(viewedIndicesRoundTrip());
static_assert(fillKernelIndex(static_cast<BlendMode>(kBlendModeCount - 1), true, true) == kFillKernelCount - 1);
static_assert(blitKernelIndex(static_cast<BlendMode>(kBlendModeCount - 1), true,
                              static_cast<PixelFormat>(kPixelFormatCount - 1)) == kBlitKernelCount - 1);

struct KernelTables {
    FillKernelTable fill;
    BlitKernelTable blit;
    ViewedBlitKernelTable viewedBlit;
};

// The tables of each path built into the program (KernelPath.cpp lists them).
extern const KernelTables kPortableKernels;
#if defined(TESSARY_SIMD)
extern const KernelTables kSse2Kernels;
extern const KernelTables kAvx2Kernels;
extern const KernelTables kAvx512Kernels;
#endif

// One row of the registry: a path, its name, whether this processor runs it
// and its tables (null for a path not built into the program).
struct KernelPathEntry {
    KernelPath path;
    const char* name;
    bool (*isSupported)();
    const KernelTables* tables;
};

// The entry of a supported path; throws std::invalid_argument for any other.
const KernelPathEntry& getSupportedKernelPath(KernelPath path);

// The tables of the active path, as fill and blit without a path use them:
// one load, no question to the processor.
const KernelTables& getActiveKernels();

// The environment variable that names the path a program starts on.
constexpr const char* kKernelPathVariable = "TESSARY_KERNEL_PATH";

// The path a program starts on when the variable holds `name` (null when it
// is not set): the named path where this processor runs it, otherwise the
// best one. honoured is false when a name was given and not taken.
struct StartingPath {
    const KernelPathEntry* entry;
    bool honoured;
};
StartingPath chooseStartingPath(const char* name);

}  // namespace tessary::kernels
