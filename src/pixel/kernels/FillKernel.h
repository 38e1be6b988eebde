/*
 * Fills a clipped rectangle with one packed colour, with one kernel for each blend mode, opacity
 * case and colour kind. run works out the exact and split weights and locks the target. An opaque
 * Normal fill with no weight is stored straight. Every other fill builds the path's FillBody once
 * and passes row views to traverseRows, which calls back into Row for exact runs, narrow rows,
 * wide-row ends and vector groups. When the path lacks kRuns, Row composes heads and tails a pixel
 * at a time and calls the body once per group.
 */
#pragma once
// The fill family: one template, specialised by blend mode, opacity and
// translucency, over a path that supplies the 8-pixel vector body.

#include <cstddef>
#include <cstdint>
#include <utility>

#include <tessary/pixel/ChannelMath.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/IImage.h>
#include "pixel/kernels/ExactOps.h"
#include "pixel/kernels/KernelArea.h"
#include "pixel/kernels/KernelTables.h"
#include "pixel/kernels/PathContract.h"
#include "pixel/kernels/PixelWord.h"
#include "pixel/kernels/RowTraversal.h"
#include "pixel/kernels/StoreRun.h"

namespace tessary::kernels {

// Path: a kernel path (PathContract.h), whose FillBody draws the body and,
// as its flags say, more of each row.
template <class Path, BlendMode Mode, bool WithOpacity, bool Translucent>
struct FillKernel {
    // Opacity, translucency or both reduce to one constant weight per request; only when neither
    // applies is the blend stored without a weight.
    static constexpr Weighting kWeighting = WithOpacity || Translucent ? Weighting::Constant : Weighting::None;
    using Body = typename Path::template FillBody<Mode, kWeighting>;
    static_assert(isFillBodyOf<Path, Body>());

    // One target row as the traversal sees it.
    struct Row {
        uint8_t* row;
        uint32_t color;
        int exactWeight;
        const Body& body;

        template <Run Which>
        void exactRun(int32_t x, int32_t count) const {
            uint8_t* const p = row + std::ptrdiff_t{x} * 4;
            if constexpr (Path::kRuns) {
                body.template exactRun<Which>(p, count);
            } else {
                // Without kRuns, each head or tail pixel is composed with ExactOps.h using
                // exactWeight, so these pixels get the exact rounding.
                for (int32_t i = 0; i < count; ++i)
                    storeWord(p + i * 4,
                              composeWord<Mode, kWeighting, Rounding::Exact>(color, loadWord(p + i * 4), exactWeight));
            }
        }
        static constexpr int32_t kNarrowRowMinPixels = Path::kNarrowRowMinPixels;
        static constexpr bool kRuns = Path::kRuns;
        void narrowRow(int32_t x, int32_t count, const RowSegments& segments) const {
            // The body's position is passed relative to x: with x = 10 and segments {13, 29},
            // bodyFirst is 3 and bodyPixels is 16.
            body.narrowRow(row + std::ptrdiff_t{x} * 4, count, segments.first - x, segments.bodyEnd - segments.first);
        }
        void exactEnds(int32_t headX, int32_t headCount, int32_t tailX, int32_t tailCount) const {
            body.exactEnds(row + std::ptrdiff_t{headX} * 4, headCount, row + std::ptrdiff_t{tailX} * 4, tailCount);
        }
        void vectorGroups(int32_t x, int32_t groups) const {
            uint8_t* const p = row + std::ptrdiff_t{x} * 4;
            if constexpr (Path::kRuns) {
                body.groups(p, groups);
            } else {
                // Each group covers kGroupPixels pixels, so the next one starts 32 bytes further
                // on.
                for (int32_t g = 0; g < groups; ++g) body(p + g * kGroupPixels * 4);
            }
        }
    };

    struct Rows {
        uint8_t* pixels;
        std::ptrdiff_t pitch;
        uint32_t color;
        int exactWeight;
        const Body& body;

        // y is a row of the whole target, because the address is computed from pixels, not from
        // the area's top row.
        Row at(int32_t y) const { return Row{pixels + y * pitch, color, exactWeight, body}; }
    };

    static void run(IImage& target, const Rect& area, const FillRequest& request) {
        // A copy: the pixel stores could alias a reference, and d is read on every row.
        const Rect d = area;

        // The exact and the vector path weigh a translucent colour under an
        // opacity differently (weightExact / weightSplit), like they mix.
        int exactWeight = 256;
        int splitWeight = 256;
        if constexpr (WithOpacity && Translucent) {
            exactWeight = weightExact(request.alpha, request.opacityWeight);
            splitWeight = weightSplit(request.alpha, request.opacityWeight);
        } else if constexpr (WithOpacity) {
            exactWeight = splitWeight = request.opacityWeight;
        } else if constexpr (Translucent) {
            exactWeight = splitWeight = toWeight(request.alpha);
        }
        const uint32_t color = request.color;
        ImageWriteLock lock(target);
        uint8_t* const pixels = lock.pixels();
        const std::ptrdiff_t pitch = target.getPitch();

        if constexpr (Mode == BlendMode::Normal && kWeighting == Weighting::None) {
            const std::ptrdiff_t rowPixels = std::ptrdiff_t{d.right} - d.left;
            uint8_t* const first = pixels + d.top * pitch + std::ptrdiff_t{d.left} * 4;
            // When the pitch equals the area's row bytes, the rows lie back to back and one run
            // covers them all. For example, 100 pixels wide with a 400-byte pitch and 5 rows
            // stores 500 pixels in a single call.
            if (pitch == rowPixels * 4) {
                storeRun(first, static_cast<std::size_t>(rowPixels * (d.bottom - d.top)), color);
            } else {
                for (int32_t y = 0; y < d.bottom - d.top; ++y)
                    storeRun(first + y * pitch, static_cast<std::size_t>(rowPixels), color);
            }
            return;
        }

        // prefetchRows does nothing for areas above 32 rows or 128 bytes a row, so only small
        // fills get their rows prefetched.
        prefetchRows(pixels + d.top * pitch + std::ptrdiff_t{d.left} * 4, pitch, d.bottom - d.top,
                     (d.right - d.left) * 4);
        if (isWideRequest<Path>(d.right - d.left)) {
            drawWideRows(pixels, pitch, d, color, exactWeight, splitWeight);
            return;
        }
        drawRows(pixels, pitch, d, color, exactWeight, splitWeight);
    }

    template <Widths RowWidths = Widths::Any>
    [[gnu::always_inline]] static void drawRows(uint8_t* pixels, std::ptrdiff_t pitch, const Rect& d, uint32_t color,
                                                int exactWeight, int splitWeight) {
        // The body is made once per request and reaches every Row by reference, so it must stay
        // alive until traverseRows returns.
        const Body body(color, exactWeight, splitWeight);
        traverseRows<RowWidths>(pixels + d.top * pitch, pitch, d, Rows{pixels, pitch, color, exactWeight, body});
    }

    // See isWideRequest; flattened, because left to itself GCC calls a wide
    // body's groups() instead of inlining it, and reloads its registers.
    [[gnu::noinline, gnu::flatten]] static void drawWideRows(uint8_t* pixels, std::ptrdiff_t pitch, const Rect d,
                                                             uint32_t color, int exactWeight, int splitWeight) {
        drawRows<Widths::Wide>(pixels, pitch, d, color, exactWeight, splitWeight);
    }
};

template <class Path, std::size_t... Index>
constexpr FillKernelTable makeFillKernelTable(std::index_sequence<Index...>) {
    // Each index is decoded back into its kernel's parameters, so entry i is the kernel that
    // fillKernelIndex maps to i. For example, index 3 gives mode 0, with opacity (3 / 2 % 2 = 1)
    // and translucent (3 % 2 = 1).
    return FillKernelTable{
        {&FillKernel<Path, fillIndexMode(Index), fillIndexWithOpacity(Index), fillIndexTranslucent(Index)>::run...}};
}

template <class Path>
constexpr FillKernelTable makeFillKernelTable() {
    return makeFillKernelTable<Path>(std::make_index_sequence<kFillKernelCount>{});
}

}  // namespace tessary::kernels
