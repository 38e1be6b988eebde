#pragma once
// The path over a vector policy V (the SSE2 and the AVX2 path): the 8-pixel
// body built from V's instructions and, for rows of 8 to 16 pixels, one pass
// over the whole row. Only templates live here, so that each instruction set
// gets its own copy. Included only by kernel sources.

#include <cstdint>

#include <tessary/pixel/ChannelMath.h>
#include <tessary/pixel/PixelFormat.h>
#include "pixel/kernels/ExactOps.h"
#include "pixel/kernels/KernelArea.h"
#include "pixel/kernels/SampleTables.h"
#include "pixel/kernels/SourceView.h"
#include "pixel/kernels/VectorOps.h"

namespace tessary::kernels {

// All ones in the 32-bit lanes of a register whose pixels lie in the body:
// the register's lane 0 holds the row's pixel `first`, the body spans the
// row's pixels bodyFirst .. bodyEnd - 1.
template <class V>
inline typename V::Reg bodyLanes(int32_t first, int32_t bodyFirst, int32_t bodyEnd) {
    const typename V::Reg lanes = V::laneIndices();
    return V::andBits(V::greater32(lanes, V::set32(static_cast<uint32_t>(bodyFirst - first - 1))),
                      V::greater32(V::set32(static_cast<uint32_t>(bodyEnd - first)), lanes));
}

// A register whose body lanes take the split rounding and the others the
// exact one, each with its rounding's weight (see composeFromSums).
template <class V, BlendMode Mode, Weighting W>
inline typename V::Reg composeLanes(typename V::Reg s, typename V::Reg d, typename V::Reg exactWeight,
                                    typename V::Reg splitWeight, typename V::Reg body) {
    if constexpr (W == Weighting::None) {
        return compose<V, Mode, W>(s, d, exactWeight);
    } else {
        const typename V::Reg keep = V::xorBits(V::set32(0xFFFFFFFFu), V::andBits(body, V::set16(0x00FF)));
        const typename V::Reg w = V::xorBits(exactWeight, V::andBits(body, V::xorBits(exactWeight, splitWeight)));
        return composeFromSums<V, Mode, true>(s, d, w, keep);
    }
}

// The 8 pixels shown from the one at p on, through a view: a reversed group
// is the 8 pixels ending at p, loaded as they lie and turned around, so that
// it reads exactly the pixels it shows.
template <class V, PixelFormat Format, SourceView View>
inline Group<V> readGroup(const uint8_t* p) {
    if constexpr (isReversed(View)) {
        Group<V> group;
        const uint8_t* const lowest = p - (kGroupPixels - 1) * 4;
        for (int i = 0; i < Group<V>::kRegisters; ++i)
            group.reg[i] = V::reverse(V::loadUnaligned(lowest + (Group<V>::kRegisters - 1 - i) * V::kPixels * 4));
        return group;
    } else {
        return VectorReader<V, Format>::read(p);
    }
}

// The 8-pixel vector body of a path over policy V, and its narrow rows of 8
// to 16 pixels: two groups of 8, the second ending at the row's end and
// overlapping the first in rows shorter than 16. The second group's target
// pixels are read before the first is written, so that a pixel drawn twice
// is drawn from its old value both times, alike; each pixel takes its
// segment's rounding. Source reads stay within 4 bytes past the row's last
// pixel, as the body's do.
template <class V>
struct VectorPath {
    static constexpr bool kRuns = false;
    static constexpr int32_t kNarrowRowMinPixels = kGroupPixels;
    // Heads and tails are drawn a pixel at a time here, and tinting them so
    // costs more than sampling the whole request first.
    static constexpr bool kTintsAsItReads = false;
    // A half-size request samples first: these policies have no single
    // instruction that keeps every other pixel of two registers.
    static constexpr bool kReadsEveryOther = false;
    static constexpr int kRegisters = Group<V>::kRegisters;

    // The row's first pixel of register i of narrow group g.
    static int32_t narrowPixel(int32_t count, int g, int i) {
        return (g == 0 ? 0 : count - kGroupPixels) + i * V::kPixels;
    }

    // A fill's weight is the same for every pixel (Constant) or there is none.
    template <BlendMode Mode, Weighting W>
    class FillBody {
    public:
        FillBody(uint32_t color, int exactWeight, int splitWeight)
            : color_(V::set32(color)), weight_(V::set16(splitWeight)), exactWeight_(V::set16(exactWeight)) {}
        void operator()(uint8_t* target) const {
            for (int i = 0; i < kRegisters; ++i) {
                uint8_t* const p = target + i * V::kPixels * 4;
                if constexpr (Mode == BlendMode::Normal && W == Weighting::None) {
                    V::store(p, color_);
                } else {
                    V::store(p, compose<V, Mode, W>(color_, V::load(p), weight_));
                }
            }
        }

        void narrowRow(uint8_t* p, int32_t count, int32_t bodyFirst, int32_t bodyPixels) const {
            typename V::Reg second[kRegisters];
            for (int i = 0; i < kRegisters; ++i) second[i] = V::loadUnaligned(p + narrowPixel(count, 1, i) * 4);
            for (int g = 0; g < 2; ++g)
                for (int i = 0; i < kRegisters; ++i) {
                    const int32_t x = narrowPixel(count, g, i);
                    const typename V::Reg d = g == 0 ? V::loadUnaligned(p + x * 4) : second[i];
                    V::storeUnaligned(p + x * 4,
                                      composeLanes<V, Mode, W>(color_, d, exactWeight_, weight_,
                                                               bodyLanes<V>(x, bodyFirst, bodyFirst + bodyPixels)));
                }
        }

    private:
        typename V::Reg color_;
        typename V::Reg weight_;
        typename V::Reg exactWeight_;
    };

    template <BlendMode Mode, PixelFormat Format, Weighting W, SourceView View>
    class BlitBody {
        static_assert(!isTinted(View) && !isEveryOther(View),
                      "this path reads neither a tinted nor an every-other view");

    public:
        BlitBody(int opacityWeight, const TintWeights&) : weights_(opacityWeight), exactWeights_(opacityWeight) {}
        void operator()(uint8_t* target, const uint8_t* source) const {
            const Group<V> s = readGroup<V, Format, View>(source);
            for (int i = 0; i < kRegisters; ++i) {
                uint8_t* const p = target + i * V::kPixels * 4;
                if constexpr (Mode == BlendMode::Normal && W == Weighting::None) {
                    V::store(p, s.reg[i]);
                } else {
                    V::store(p, compose<V, Mode, W>(s.reg[i], V::load(p), weights_.of(s.reg[i])));
                }
            }
        }

        void narrowRow(uint8_t* p, const uint8_t* source, int32_t count, int32_t bodyFirst, int32_t bodyPixels) const {
            typename V::Reg second[kRegisters];
            for (int i = 0; i < kRegisters; ++i) second[i] = V::loadUnaligned(p + narrowPixel(count, 1, i) * 4);
            for (int g = 0; g < 2; ++g) {
                const int32_t groupFirst = narrowPixel(count, g, 0);
                const Group<V> s = readGroup<V, Format, View>(shownAt<Format, View>(source, groupFirst));
                for (int i = 0; i < kRegisters; ++i) {
                    const int32_t x = narrowPixel(count, g, i);
                    const typename V::Reg d = g == 0 ? V::loadUnaligned(p + x * 4) : second[i];
                    V::storeUnaligned(p + x * 4, composeLanes<V, Mode, W>(
                                                     s.reg[i], d, exactWeights_.of(s.reg[i]), weights_.of(s.reg[i]),
                                                     bodyLanes<V>(x, bodyFirst, bodyFirst + bodyPixels)));
                }
            }
        }

    private:
        VectorWeights<V, kStoredWeighting<W>> weights_;
        VectorWeights<V, kStoredWeighting<W>, Rounding::Exact> exactWeights_;
    };
};

}  // namespace tessary::kernels
