#pragma once
// The AVX-512 path over its two policies (Avx512Vector.h): a body of two
// groups in one 512-bit register, a single group in a 256-bit one, and the
// exact-rounding head, tail and short rows as masked 256-bit runs instead of
// a pixel at a time. Masked loads read exactly the source bytes of the pixels
// drawn, never past them. Included only inside the AVX-512 target region of
// its kernel source.

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <tessary/pixel/PixelFormat.h>
#include "pixel/kernels/Avx512Vector.h"
#include "pixel/kernels/RowTraversal.h"
#include "pixel/kernels/SampleTables.h"
#include "pixel/kernels/SourceView.h"
#include "pixel/kernels/VectorOps.h"

namespace tessary::kernels {

// Where an exact run's register lies. A tail starts the register at its first
// pixel. A head ends it at its last pixel, right before the body (a row
// without a body: its end): a masked store blocks any later load that overlaps its
// whole 32 bytes, not only the pixels it writes, until it retires, and a head
// register starting at the head would overlap the body's first load.
template <Run Which>
struct RunRegister {
    int first;              // the lane of the run's first pixel
    int count;              // pixels in this register
    std::ptrdiff_t offset;  // from the run's first pixel back to lane 0, in pixels

    explicit RunRegister(int32_t remaining) {
        count = static_cast<int>(std::min<int32_t>(remaining, Avx512Half::kPixels));
        first = Which == Run::Head ? Avx512Half::kPixels - count : 0;
        offset = first;
    }
    __mmask8 mask() const { return Avx512Half::lanes(first, count); }
};

// A row of at most 16 pixels in one register, each pixel in the rounding its
// segment gives it: the body's lanes split, the others exact, from one pair
// of products per channel (composeFromSums) rather than two whole mixes. A
// row without a body (7 pixels or fewer) needs neither the split weights nor
// the masks.
template <BlendMode Mode, Weighting W, class ExactWeights, class SplitWeights>
inline Avx512Wide::Reg composeNarrow(Avx512Wide::Reg s, Avx512Wide::Reg d, const ExactWeights& exact,
                                     const SplitWeights& split, __mmask16 body) {
    using Wide = Avx512Wide;
    if constexpr (W == Weighting::None) {
        return compose<Wide, Mode, W>(s, d, exact.of(s));
    } else {
        if (body == 0) return compose<Wide, Mode, W, Rounding::Exact>(s, d, exact.of(s));
        const Wide::Reg keep = Wide::select(Wide::set16(0xFFFF), body, Wide::set16(0xFF00));
        return composeFromSums<Wide, Mode, true>(s, d, Wide::select(exact.of(s), body, split.of(s)), keep);
    }
}

// The head and the tail of a wide row side by side in one register, drawn in
// one pass after the body: the head in lanes 0-7, ending at lane 7 as a head
// run's register does, the tail from lane 8 on. The target's halves are
// loaded as two 256-bit registers that end and begin where the body does: a
// load whose 64 bytes overlapped the body's last stores, even in lanes it
// does not read, would wait for them to retire. Stores and source reads take
// a 16-lane mask from an address set back so that the first lane lands where
// it belongs; lanes outside the masks are neither read nor written.
struct RowEnds {
    static constexpr int kHalf = Avx512Half::kPixels;
    int headOffset;  // from the head's first pixel back to lane 0, in pixels
    int headCount;
    int tailCount;

    RowEnds(int32_t head, int32_t tail) : headOffset(kHalf - head), headCount(head), tailCount(tail) {}

    __mmask16 headLanes() const { return Avx512Wide::lanes(headOffset, headCount); }
    __mmask16 tailLanes() const { return Avx512Wide::lanes(kHalf, tailCount); }

    Avx512Wide::Reg loadTarget(uint8_t* head, uint8_t* tail) const {
        const Avx512Half::Reg headPixels =
            Avx512Half::loadPixels(backBy(head, headOffset * 4), Avx512Half::lanes(headOffset, headCount));
        const Avx512Half::Reg tailPixels = Avx512Half::loadPixels(tail, Avx512Half::lanes(0, tailCount));
        // The zeroing form under a full mask: GCC warns of the undefined
        // lanes the plain form starts from.
        return _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(headPixels), tailPixels, 1);
    }
    void storeTarget(uint8_t* head, uint8_t* tail, Avx512Wide::Reg v) const {
        Avx512Wide::storePixels(backBy(head, headOffset * 4), headLanes(), v);
        Avx512Wide::storePixels(backBy(tail, kHalf * 4), tailLanes(), v);
    }
    // The source bytes laid out as those of 16 pixels in a row, then turned
    // into pixels as a whole register.
    template <PixelFormat Format>
    Avx512Wide::Reg readSource(const uint8_t* head, const uint8_t* tail) const {
        constexpr int kBytes = bytesPerPixel(Format);
        const __mmask64 headBytes = ((1ull << (headCount * kBytes)) - 1) << (headOffset * kBytes);
        const __mmask64 tailBytes = ((1ull << (tailCount * kBytes)) - 1) << (kHalf * kBytes);
        const __m512i bytes = _mm512_maskz_loadu_epi8(headBytes, backBy(head, headOffset * kBytes));
        return PixelsFromBytes<Avx512Wide, Format>::convert(
            _mm512_mask_loadu_epi8(bytes, tailBytes, backBy(tail, kHalf * kBytes)));
    }
};

// Lane i of the result: lane last - i of v (lanes past last: any).
inline Avx512Half::Reg turnAround(Avx512Half::Reg v, int last) {
    return _mm256_permutevar8x32_epi32(v, _mm256_sub_epi32(_mm256_set1_epi32(last), Avx512Half::laneIndices()));
}
inline Avx512Wide::Reg turnAround(Avx512Wide::Reg v, int last) {
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm512_maskz_permutexvar_epi32(0xFFFF, _mm512_sub_epi32(_mm512_set1_epi32(last), lanes), v);
}

// The source pixels a blit body reads, through its view. A reversed register
// is loaded as its pixels lie in memory, ending at the one shown in its first
// lane, and turned around; an every-other one from the span its pixels lie
// in, two registers permuted into one. Masked, each reads exactly the span
// of the pixels it shows.
template <PixelFormat Format, SourceView View>
struct ViewedPixels {
    // Lanes 0 .. count - 1: the pixels shown from the one at p on.
    template <class V>
    static typename V::Reg run(const uint8_t* p, int count) {
        if constexpr (isReversed(View) && !isEveryOther(View)) {
            if (count == V::kPixels) return V::reverse(V::loadUnaligned(backBy(p, (V::kPixels - 1) * 4)));
            return into<V>(p, 0, count);
        } else if constexpr (isEveryOther(View)) {
            return into<V>(p, 0, count);
        } else {
            return readPixels<V, Format>(p, count);
        }
    }

    // Lanes first .. first + count - 1, where lane 0 would show the pixel at lane0.
    template <class V>
    static typename V::Reg into(const uint8_t* lane0, int first, int count) {
        const int last = first + count - 1;
        if constexpr (isEveryOther(View)) {
            // The shown pixels lie every other one in a span of 2 × count - 1
            // from its lowest; lane i takes the span's pixel 2 (i - first),
            // or 2 (last - i) reversed (lanes outside: any).
            const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            const int span = 2 * count - 1;
            const uint8_t* const lowest = isReversed(View) ? backBy(lane0, 8 * last) : lane0 + 8 * first;
            const __m512i indices =
                isReversed(View) ? _mm512_sub_epi32(_mm512_set1_epi32(2 * last), _mm512_add_epi32(lanes, lanes))
                                 : _mm512_sub_epi32(_mm512_add_epi32(lanes, lanes), _mm512_set1_epi32(2 * first));
            const __m512i pixels = _mm512_permutex2var_epi32(
                Avx512Wide::loadPixels(lowest, Avx512Wide::lanes(0, std::min(span, 16))), indices,
                Avx512Wide::loadPixels(lowest + 64, Avx512Wide::lanes(0, std::max(span - 16, 0))));
            if constexpr (std::is_same_v<V, Avx512Half>)
                return _mm512_maskz_extracti64x4_epi64(0xF, pixels, 0);
            else
                return pixels;
        } else if constexpr (isReversed(View)) {
            return turnAround(V::loadPixels(backBy(lane0, last * 4), V::lanes(0, count)), last);
        } else {
            static_assert(std::is_same_v<V, Avx512Half>, "forward reads into lanes are 256-bit");
            return readPixelsInto<Format>(lane0, first, count);
        }
    }

    // A wide row's head and tail, laid out as RowEnds does.
    static Avx512Wide::Reg ends(const RowEnds& ends, const uint8_t* head, const uint8_t* tail) {
        if constexpr (!isReversed(View) && !isEveryOther(View)) {
            return ends.readSource<Format>(head, tail);
        } else {
            const Avx512Half::Reg headPixels =
                into<Avx512Half>(shownAt<Format, View>(head, -ends.headOffset), ends.headOffset, ends.headCount);
            const Avx512Half::Reg tailPixels = into<Avx512Half>(tail, 0, ends.tailCount);
            return _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(headPixels), tailPixels, 1);
        }
    }
};

struct Avx512Path {
    static constexpr bool kRuns = true;
    static constexpr int32_t kNarrowRowMinPixels = 1;
    static constexpr bool kTintsAsItReads = true;
    static constexpr bool kReadsEveryOther = true;
    using Half = Avx512Half;
    using Wide = Avx512Wide;

    // A fill's weight is the same for every pixel (Constant) or there is none.
    template <BlendMode Mode, Weighting W>
    class FillBody {
    public:
        FillBody(uint32_t color, int exactWeight, int splitWeight)
            : wideColor_(Wide::set32(color)),
              wideExactWeight_(exactWeight),
              wideWeight_(splitWeight),
              color_(Half::set32(color)),
              splitWeight_(Half::set16(splitWeight)),
              exactWeight_(Half::set16(exactWeight)) {}

        void groups(uint8_t* p, int32_t groups) const {
            for (; groups >= 2; groups -= 2, p += 64)
                Wide::store(p, compose<Wide, Mode, W>(wideColor_, Wide::load(p), wideWeight_.of(wideColor_)));
            if (groups != 0) Half::store(p, compose<Half, Mode, W>(color_, Half::load(p), splitWeight_));
        }

        template <Run Which>
        void exactRun(uint8_t* p, int32_t count) const {
            for (; count > 0; count -= Half::kPixels, p += Half::kPixels * 4) {
                const RunRegister<Which> r(count);
                uint8_t* const base = backBy(p, r.offset * 4);
                Half::storePixels(
                    base, r.mask(),
                    compose<Half, Mode, W, Rounding::Exact>(color_, Half::loadPixels(base, r.mask()), exactWeight_));
            }
        }

        // One register for the whole row.
        void narrowRow(uint8_t* p, int32_t count, int32_t bodyFirst, int32_t bodyPixels) const {
            const __mmask16 pixels = Wide::lanes(0, count);
            const Wide::Reg d = Wide::loadPixels(p, pixels);
            Wide::storePixels(p, pixels,
                              composeNarrow<Mode, W>(wideColor_, d, wideExactWeight_, wideWeight_,
                                                     Wide::lanes(bodyFirst, bodyPixels)));
        }

        void exactEnds(uint8_t* head, int32_t headCount, uint8_t* tail, int32_t tailCount) const {
            const RowEnds ends(headCount, tailCount);
            ends.storeTarget(head, tail,
                             compose<Wide, Mode, W, Rounding::Exact>(wideColor_, ends.loadTarget(head, tail),
                                                                     wideExactWeight_.of(wideColor_)));
        }

    private:
        Wide::Reg wideColor_;
        VectorWeights<Wide, Weighting::Constant> wideExactWeight_;
        VectorWeights<Wide, Weighting::Constant> wideWeight_;
        Half::Reg color_;
        Half::Reg splitWeight_;
        Half::Reg exactWeight_;
    };

    template <BlendMode Mode, PixelFormat Format, Weighting W, SourceView View>
    class BlitBody {
        using Source = ViewedPixels<Format, View>;

    public:
        BlitBody(int opacityWeight, const TintWeights& tint)
            : wideWeights_(opacityWeight),
              wideExactWeights_(opacityWeight),
              splitWeights_(opacityWeight),
              exactWeights_(opacityWeight),
              wideTint_(tint),
              tint_(tint) {}

        void groups(uint8_t* p, const uint8_t* source, int32_t groups) const {
            for (; groups >= 2; groups -= 2, p += 64, source = shownAt<Format, View>(source, 16)) {
                const Wide::Reg s = wideTint_.apply(Source::template run<Wide>(source, 16));
                Wide::store(p, compose<Wide, Mode, W>(s, Wide::load(p), wideWeights_.of(s)));
            }
            if (groups != 0) {
                const Half::Reg s = tint_.apply(Source::template run<Half>(source, 8));
                Half::store(p, compose<Half, Mode, W>(s, Half::load(p), splitWeights_.of(s)));
            }
        }

        template <Run Which>
        void exactRun(uint8_t* p, const uint8_t* source, int32_t count) const {
            for (; count > 0; count -= Half::kPixels, p += Half::kPixels * 4,
                              source = shownAt<Format, View>(source, Half::kPixels)) {
                const RunRegister<Which> r(count);
                uint8_t* const base = backBy(p, r.offset * 4);
                const Half::Reg s = tint_.apply(
                    Source::template into<Half>(shownAt<Format, View>(source, -r.offset), r.first, r.count));
                Half::storePixels(
                    base, r.mask(),
                    compose<Half, Mode, W, Rounding::Exact>(s, Half::loadPixels(base, r.mask()), exactWeights_.of(s)));
            }
        }

        // One register for the whole row.
        void narrowRow(uint8_t* p, const uint8_t* source, int32_t count, int32_t bodyFirst, int32_t bodyPixels) const {
            const __mmask16 pixels = Wide::lanes(0, count);
            const Wide::Reg s = wideTint_.apply(Source::template run<Wide>(source, count));
            const Wide::Reg d = Wide::loadPixels(p, pixels);
            Wide::storePixels(
                p, pixels,
                composeNarrow<Mode, W>(s, d, wideExactWeights_, wideWeights_, Wide::lanes(bodyFirst, bodyPixels)));
        }

        void exactEnds(uint8_t* head, const uint8_t* headSource, int32_t headCount, uint8_t* tail,
                       const uint8_t* tailSource, int32_t tailCount) const {
            const RowEnds ends(headCount, tailCount);
            const Wide::Reg s = wideTint_.apply(Source::ends(ends, headSource, tailSource));
            ends.storeTarget(
                head, tail,
                compose<Wide, Mode, W, Rounding::Exact>(s, ends.loadTarget(head, tail), wideExactWeights_.of(s)));
        }

    private:
        VectorWeights<Wide, kStoredWeighting<W>> wideWeights_;
        VectorWeights<Wide, kStoredWeighting<W>, Rounding::Exact> wideExactWeights_;
        VectorWeights<Half, kStoredWeighting<W>> splitWeights_;
        VectorWeights<Half, kStoredWeighting<W>, Rounding::Exact> exactWeights_;
        VectorTint<Wide, isTinted(View)> wideTint_;
        VectorTint<Half, isTinted(View)> tint_;
    };
};

}  // namespace tessary::kernels
