#pragma once
// The blit family: one template, specialised by blend mode, opacity, source
// format and source view, over a path that supplies the 8-pixel vector body.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/IImage.h>
#include <tessary/pixel/PixelFormat.h>
#include "pixel/kernels/ExactOps.h"
#include "pixel/kernels/KernelArea.h"
#include "pixel/kernels/KernelTables.h"
#include "pixel/kernels/PathContract.h"
#include "pixel/kernels/PixelWord.h"
#include "pixel/kernels/RowTraversal.h"
#include "pixel/kernels/SampleTables.h"
#include "pixel/kernels/SourceReader.h"
#include "pixel/kernels/SourceView.h"
#include "pixel/kernels/StoreRun.h"

namespace tessary::kernels {

constexpr Weighting blitWeighting(bool withOpacity, PixelFormat format) {
    if (hasAlpha(format)) return withOpacity ? Weighting::AlphaOpacity : Weighting::Alpha;
    return withOpacity ? Weighting::Constant : Weighting::None;
}

// Path: a kernel path (PathContract.h), whose BlitBody draws the body and,
// as its flags say, more of each row. Format: the format the source is read
// and weighed as; a viewed source (SourceView.h) is a 32-bit one, weighed as
// Bgra32 when its pixels (or its tint) carry an alpha.
template <class Path, BlendMode Mode, bool WithOpacity, PixelFormat Format, SourceView View = SourceView::Plain>
struct BlitKernel {
    static constexpr Weighting kWeighting = blitWeighting(WithOpacity, Format);
    using Reader = SourceReader<Format>;
    using Body = typename Path::template BlitBody<Mode, Format, kWeighting, View>;
    static_assert(isBlitBodyOf<Path, Body>());

    // One target row and the source pixels it shows, as the traversal sees them.
    struct Row {
        uint8_t* row;
        const uint8_t* sourceRow;  // the source pixel shown at column `left`
        int32_t left;
        int opacityWeight;
        const Body& body;
        const ViewReader<Format, View>& reader;

        const uint8_t* sourceAt(int32_t x) const { return shownAt<Format, View>(sourceRow, x - left); }
        template <Run Which>
        void exactRun(int32_t x, int32_t count) const {
            uint8_t* const p = row + std::ptrdiff_t{x} * 4;
            const uint8_t* const source = sourceAt(x);
            if constexpr (Path::kRuns) {
                body.template exactRun<Which>(p, source, count);
            } else {
                for (int32_t i = 0; i < count; ++i)
                    storeWord(p + i * 4, composeWord<Mode, kWeighting, Rounding::Exact>(
                                             reader.read(source, i), loadWord(p + i * 4), opacityWeight));
            }
        }
        static constexpr int32_t kNarrowRowMinPixels = Path::kNarrowRowMinPixels;
        static constexpr bool kRuns = Path::kRuns;
        void narrowRow(int32_t x, int32_t count, const RowSegments& segments) const {
            body.narrowRow(row + std::ptrdiff_t{x} * 4, sourceAt(x), count, segments.first - x,
                           segments.bodyEnd - segments.first);
        }
        void exactEnds(int32_t headX, int32_t headCount, int32_t tailX, int32_t tailCount) const {
            body.exactEnds(row + std::ptrdiff_t{headX} * 4, sourceAt(headX), headCount, row + std::ptrdiff_t{tailX} * 4,
                           sourceAt(tailX), tailCount);
        }
        void vectorGroups(int32_t x, int32_t groups) const {
            uint8_t* const p = row + std::ptrdiff_t{x} * 4;
            const uint8_t* const source = sourceAt(x);
            if constexpr (Path::kRuns) {
                body.groups(p, source, groups);
            } else {
                for (int32_t g = 0; g < groups; ++g)
                    body(p + g * kGroupPixels * 4, shownAt<Format, View>(source, g * kGroupPixels));
            }
        }
    };

    // Row y of the target and the source row it shows.
    struct Rows {
        uint8_t* pixels;
        std::ptrdiff_t pitch;
        int32_t top;
        const uint8_t* sourceTop;  // the source pixel shown at (left, top)
        std::ptrdiff_t sourcePitch;
        int32_t left;
        int opacityWeight;
        const Body& body;
        const ViewReader<Format, View>& reader;
        int32_t prefetchBytes;  // of the next row's source, 0: none

        Row at(int32_t y) const {
            const uint8_t* const sourceRow = sourceTop + (y - top) * sourcePitch;
            if (prefetchBytes != 0) prefetchShown<View>(sourceRow + sourcePitch, prefetchBytes);
            return Row{pixels + y * pitch, sourceRow, left, opacityWeight, body, reader};
        }
    };

    // The processor's prefetchers follow a source read in the order it lies
    // in memory; read against it (rows bottom to top, or each row right to
    // left), the next row's first pixels are asked for while a row is drawn.
    // A longer row streams on from there.
    static int32_t prefetchBytesOf(const Rect& d, std::ptrdiff_t sourcePitch) {
        constexpr int32_t kMaxBytes = 512;
        if ((sourcePitch < 0) == isReversed(View) || d.bottom - d.top < 2) return 0;
        return static_cast<int32_t>(std::min<int64_t>(int64_t{d.right - d.left} * Reader::kBytes, kMaxBytes));
    }

    static void run(const IImage& source, IImage& target, const Rect& area, const Point& sourcePoint,
                    int opacityWeight) {
        static_assert(View == SourceView::Plain);
        runViewed(source, target, area, sourcePoint, opacityWeight, TintWeights{});
    }

    // sourcePoint: the source pixel shown at the area's top-left corner.
    static void runViewed(const IImage& source, IImage& target, const Rect& area, const Point& sourcePoint,
                          int opacityWeight, const TintWeights& tint) {
        // A copy: the pixel stores could alias a reference, and d is read on every row.
        const Rect d = area;
        const std::ptrdiff_t sourceX = sourcePoint.x;
        const std::ptrdiff_t sourceY = sourcePoint.y;

        ImageWriteLock targetLock(target);
        ImageReadLock sourceLock(source);
        uint8_t* const targetPixels = targetLock.pixels();
        const uint8_t* const sourcePixels = sourceLock.pixels();
        const std::ptrdiff_t targetPitch = target.getPitch();
        const std::ptrdiff_t sourcePitch = source.getPitch();

        if constexpr (Mode == BlendMode::Normal && kWeighting == Weighting::None && Format == PixelFormat::Bgrx32 &&
                      View == SourceView::Plain) {
            const std::ptrdiff_t rowPixels = std::ptrdiff_t{d.right} - d.left;
            uint8_t* const first = targetPixels + d.top * targetPitch + std::ptrdiff_t{d.left} * 4;
            const uint8_t* const sourceFirst = sourcePixels + sourceY * sourcePitch + sourceX * 4;
            if (targetPitch == rowPixels * 4 && sourcePitch == targetPitch) {
                copyRun(first, sourceFirst, static_cast<std::size_t>(rowPixels * (d.bottom - d.top)));
            } else {
                for (int32_t y = 0; y < d.bottom - d.top; ++y)
                    copyRun(first + y * targetPitch, sourceFirst + y * sourcePitch,
                            static_cast<std::size_t>(rowPixels));
            }
            return;
        }

        prefetchRows(targetPixels + d.top * targetPitch + std::ptrdiff_t{d.left} * 4, targetPitch, d.bottom - d.top,
                     (d.right - d.left) * 4);
        const uint8_t* const sourceTop = sourcePixels + sourceY * sourcePitch + sourceX * Reader::kBytes;
        if (isWideRequest<Path>(d.right - d.left)) {
            drawWideRows(targetPixels, targetPitch, d, sourceTop, sourcePitch, opacityWeight, tint);
            return;
        }
        drawRows(targetPixels, targetPitch, d, sourceTop, sourcePitch, opacityWeight, tint);
    }

    template <Widths RowWidths = Widths::Any>
    [[gnu::always_inline]] static void drawRows(uint8_t* targetPixels, std::ptrdiff_t targetPitch, const Rect& d,
                                                const uint8_t* sourceTop, std::ptrdiff_t sourcePitch, int opacityWeight,
                                                const TintWeights& tint) {
        const Body body(opacityWeight, tint);
        const ViewReader<Format, View> reader{tint};
        traverseRows<RowWidths>(targetPixels + d.top * targetPitch, targetPitch, d,
                                Rows{targetPixels, targetPitch, d.top, sourceTop, sourcePitch, d.left, opacityWeight,
                                     body, reader, prefetchBytesOf(d, sourcePitch)});
    }

    // See isWideRequest; flattened, because left to itself GCC calls a wide
    // body's groups() instead of inlining it, and reloads its registers.
    [[gnu::noinline, gnu::flatten]] static void drawWideRows(uint8_t* targetPixels, std::ptrdiff_t targetPitch,
                                                             const Rect d, const uint8_t* sourceTop,
                                                             std::ptrdiff_t sourcePitch, int opacityWeight,
                                                             const TintWeights& tint) {
        drawRows<Widths::Wide>(targetPixels, targetPitch, d, sourceTop, sourcePitch, opacityWeight, tint);
    }
};

template <class Path, std::size_t... Index>
constexpr BlitKernelTable makeBlitKernelTable(std::index_sequence<Index...>) {
    return BlitKernelTable{
        {&BlitKernel<Path, blitIndexMode(Index), blitIndexWithOpacity(Index), blitIndexFormat(Index)>::run...}};
}

template <class Path>
constexpr BlitKernelTable makeBlitKernelTable() {
    return makeBlitKernelTable<Path>(std::make_index_sequence<kBlitKernelCount>{});
}

// A tinted or every-other member only where the path reads such views
// (PathContract.h).
template <class Path, std::size_t Index>
constexpr ViewedBlitKernelFn viewedMember() {
    constexpr SourceView kView = viewedIndexView(Index);
    if constexpr ((isTinted(kView) && !Path::kTintsAsItReads) || (isEveryOther(kView) && !Path::kReadsEveryOther)) {
        return nullptr;
    } else {
        return &BlitKernel<Path, viewedIndexMode(Index), viewedIndexWithOpacity(Index), viewedIndexFormat(Index),
                           viewedIndexView(Index)>::runViewed;
    }
}

template <class Path, std::size_t... Index>
constexpr ViewedBlitKernelTable makeViewedBlitKernelTable(std::index_sequence<Index...>) {
    return ViewedBlitKernelTable{{viewedMember<Path, Index>()...}};
}

template <class Path>
constexpr ViewedBlitKernelTable makeViewedBlitKernelTable() {
    return makeViewedBlitKernelTable<Path>(std::make_index_sequence<kViewedBlitKernelCount>{});
}

}  // namespace tessary::kernels
