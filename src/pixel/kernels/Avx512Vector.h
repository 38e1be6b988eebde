#pragma once
// The AVX-512 path (F, BW and VL): a body of two groups in one 512-bit
// register, a single group in a 256-bit one, and the exact-rounding head,
// tail and short rows as masked 256-bit runs instead of a pixel at a time.
// Masked loads read exactly the source bytes of the pixels drawn, never past
// them. Included only inside the AVX-512 target region of its kernel source.

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <tessary/pixel/PixelFormat.h>
#include "pixel/kernels/RowTraversal.h"
#include "pixel/kernels/Vector256.h"
#include "pixel/kernels/VectorOps.h"

namespace tessary::kernels {

// 8 pixels per register, with the AVX-512 masked loads and stores.
struct Avx512Tag;
struct Avx512Half : Vector256<Avx512Tag> {
    // Lanes first .. first + count - 1 of the register.
    static __mmask8 lanes(int first, int count) { return static_cast<__mmask8>(((1u << count) - 1) << first); }
    static Reg loadBytes(const uint8_t* p, int firstByte, int bytes) {
        return _mm256_maskz_loadu_epi8(static_cast<__mmask32>(((1ull << bytes) - 1) << firstByte), p);
    }
    static Reg loadBytes(const uint8_t* p, int bytes) { return loadBytes(p, 0, bytes); }
    static Reg loadPixels(const uint8_t* p, __mmask8 mask) { return _mm256_maskz_loadu_epi32(mask, p); }
    static void storePixels(uint8_t* p, __mmask8 mask, Reg v) { _mm256_mask_storeu_epi32(p, mask, v); }
};

// 16 pixels, two groups, per register.
struct Avx512Wide {
    using Reg = __m512i;
    static constexpr int kPixels = 16;

    static Reg load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    static void store(uint8_t* p, Reg v) { _mm512_storeu_si512(p, v); }
    static Reg loadUnaligned(const uint8_t* p) { return _mm512_loadu_si512(p); }
    static Reg loadBytes(const uint8_t* p, int bytes) {
        return _mm512_maskz_loadu_epi8(static_cast<__mmask64>(bytes >= 64 ? ~0ull : (1ull << bytes) - 1), p);
    }
    // Lanes first .. first + count - 1 of the register.
    static __mmask16 lanes(int first, int count) { return static_cast<__mmask16>(((1u << count) - 1) << first); }
    static Reg loadPixels(const uint8_t* p, __mmask16 mask) { return _mm512_maskz_loadu_epi32(mask, p); }
    static void storePixels(uint8_t* p, __mmask16 mask, Reg v) { _mm512_mask_storeu_epi32(p, mask, v); }
    // a, with b in the lanes of the mask.
    static Reg select(Reg a, __mmask16 mask, Reg b) { return _mm512_mask_mov_epi32(a, mask, b); }

    static Reg set32(uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
    static Reg set16(int v) { return _mm512_set1_epi16(static_cast<short>(v)); }

    static Reg add16(Reg a, Reg b) { return _mm512_add_epi16(a, b); }
    static Reg sub16(Reg a, Reg b) { return _mm512_sub_epi16(a, b); }
    static Reg mulhi16(Reg a, Reg b) { return _mm512_mulhi_epu16(a, b); }
    static Reg mullo16(Reg a, Reg b) { return _mm512_mullo_epi16(a, b); }
    template <int N>
    static Reg srli16(Reg a) {
        return _mm512_srli_epi16(a, N);
    }
    // Shifts and multiplies of 512-bit registers share one port; the moves
    // of whole bytes below take another and keep the two busy alike.
    template <int N>
    static Reg slli16(Reg a) {
        if constexpr (N == 8)
            return _mm512_and_si512(_mm512_bslli_epi128(a, 1), set16(0xFF00));
        else
            return _mm512_slli_epi16(a, N);
    }
    static Reg alphaLanes(Reg v) {
        static constexpr uint8_t z = 0x80;
        alignas(64) static constexpr uint8_t kAlphaBytes[64] = {
            3, z, 3, z, 7, z, 7, z, 11, z, 11, z, 15, z, 15, z, 3, z, 3, z, 7, z, 7, z, 11, z, 11, z, 15, z, 15, z,
            3, z, 3, z, 7, z, 7, z, 11, z, 11, z, 15, z, 15, z, 3, z, 3, z, 7, z, 7, z, 11, z, 11, z, 15, z, 15, z};
        return _mm512_shuffle_epi8(v, _mm512_load_si512(kAlphaBytes));
    }
    static Reg addSaturate8(Reg a, Reg b) { return _mm512_adds_epu8(a, b); }
    static Reg subtractSaturate8(Reg a, Reg b) { return _mm512_subs_epu8(a, b); }
    static Reg andBits(Reg a, Reg b) { return _mm512_and_si512(a, b); }
    static Reg orBits(Reg a, Reg b) { return _mm512_or_si512(a, b); }
    static Reg xorBits(Reg a, Reg b) { return _mm512_xor_si512(a, b); }
};

// Source bytes, as loaded, turned into pixels: each pixel's bytes are first
// moved into its own 128-bit lane, then spread inside it by one byte shuffle
// (the same pattern in every lane).
template <class V, PixelFormat Format>
struct PixelsFromBytes;

// The shuffle of each 128-bit lane, for up to four lanes: lane k of a
// Gray8 register holds levels 4k-4k+3, the other formats need one pattern.
template <PixelFormat Format>
struct SpreadPattern;

template <>
struct SpreadPattern<PixelFormat::Gray8> {  // each level replicated into a whole pixel
    alignas(64) static constexpr uint8_t kLanes[64] = {0,  0,  0,  0,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  3,
                                                       4,  4,  4,  4,  5,  5,  5,  5,  6,  6,  6,  6,  7,  7,  7,  7,
                                                       8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 11, 11, 11, 11,
                                                       12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15};
};

template <>
struct SpreadPattern<PixelFormat::GrayAlpha16> {  // (level, alpha) to (level, level, level, alpha)
    alignas(64) static constexpr uint8_t kLanes[64] = {0, 0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 6, 6, 6, 7, 0, 0, 0, 1, 2, 2,
                                                       2, 3, 4, 4, 4, 5, 6, 6, 6, 7, 0, 0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5,
                                                       6, 6, 6, 7, 0, 0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 6, 6, 6, 7};
};

template <>
struct SpreadPattern<PixelFormat::Bgr24> {  // 3 bytes to 4, byte 3 cleared as the exact path does
    alignas(64) static constexpr uint8_t kLanes[64] = {0, 1, 2, 0x80, 3, 4, 5, 0x80, 6, 7, 8, 0x80, 9, 10, 11, 0x80,
                                                       0, 1, 2, 0x80, 3, 4, 5, 0x80, 6, 7, 8, 0x80, 9, 10, 11, 0x80,
                                                       0, 1, 2, 0x80, 3, 4, 5, 0x80, 6, 7, 8, 0x80, 9, 10, 11, 0x80,
                                                       0, 1, 2, 0x80, 3, 4, 5, 0x80, 6, 7, 8, 0x80, 9, 10, 11, 0x80};
};

template <PixelFormat Format>
struct PixelsFromBytes<Avx512Half, Format> {
    static __m256i convert(__m256i bytes) {
        if constexpr (bytesPerPixel(Format) == 4) {
            return bytes;
        } else {
            __m256i lanes;
            if constexpr (Format == PixelFormat::Gray8)
                lanes = _mm256_permute4x64_epi64(bytes, 0x00);  // the 8 levels in both lanes
            else if constexpr (Format == PixelFormat::GrayAlpha16)
                lanes = _mm256_permute4x64_epi64(bytes, 0x50);  // qwords 0, 0, 1, 1
            else
                lanes = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6));
            return _mm256_shuffle_epi8(
                lanes, _mm256_load_si256(reinterpret_cast<const __m256i*>(SpreadPattern<Format>::kLanes)));
        }
    }
};

template <PixelFormat Format>
struct PixelsFromBytes<Avx512Wide, Format> {
    static constexpr __mmask8 kAll64 = 0xFF;
    static constexpr __mmask16 kAll32 = 0xFFFF;

    static __m512i convert(__m512i bytes) {
        if constexpr (bytesPerPixel(Format) == 4) {
            return bytes;
        } else {
            __m512i lanes;
            if constexpr (Format == PixelFormat::Gray8)
                lanes = _mm512_maskz_shuffle_i64x2(kAll64, bytes, bytes, 0x00);  // the 16 levels in every lane
            else if constexpr (Format == PixelFormat::GrayAlpha16)
                lanes = _mm512_maskz_permutexvar_epi64(kAll64, _mm512_setr_epi64(0, 0, 1, 1, 2, 2, 3, 3), bytes);
            else
                lanes = _mm512_maskz_permutexvar_epi32(
                    kAll32, _mm512_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12), bytes);
            return _mm512_shuffle_epi8(lanes, _mm512_load_si512(SpreadPattern<Format>::kLanes));
        }
    }
};

// count pixels (1 to V::kPixels) of one format, read with a byte mask.
template <class V, PixelFormat Format>
inline typename V::Reg readPixels(const uint8_t* p, int count) {
    return PixelsFromBytes<V, Format>::convert(V::loadBytes(p, count * bytesPerPixel(Format)));
}

// The same into lanes first .. first + count - 1; base is where lane 0's
// pixel would lie. Bytes outside the mask are neither read nor faulted on.
template <PixelFormat Format>
inline Avx512Half::Reg readPixelsInto(const uint8_t* base, int first, int count) {
    constexpr int kBytes = bytesPerPixel(Format);
    return PixelsFromBytes<Avx512Half, Format>::convert(Avx512Half::loadBytes(base, first * kBytes, count * kBytes));
}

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

// Address arithmetic outside the pixels the run draws: lane 0 of a head's
// register lies before the head, where nothing is read or written.
inline uint8_t* backBy(uint8_t* p, std::ptrdiff_t bytes) {
    return reinterpret_cast<uint8_t*>(reinterpret_cast<std::uintptr_t>(p) - static_cast<std::uintptr_t>(bytes));
}
inline const uint8_t* backBy(const uint8_t* p, std::ptrdiff_t bytes) {
    return reinterpret_cast<const uint8_t*>(reinterpret_cast<std::uintptr_t>(p) - static_cast<std::uintptr_t>(bytes));
}

template <PixelFormat Format>
struct VectorReader<Avx512Half, Format> {
    static Group<Avx512Half> read(const uint8_t* p) { return {{readPixels<Avx512Half, Format>(p, 8)}}; }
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

struct Avx512Path {
    static constexpr bool kRuns = true;
    static constexpr int32_t kNarrowRowMinPixels = 1;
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

    template <BlendMode Mode, PixelFormat Format, Weighting W>
    class BlitBody {
    public:
        explicit BlitBody(int opacityWeight)
            : wideWeights_(opacityWeight),
              wideExactWeights_(opacityWeight),
              splitWeights_(opacityWeight),
              exactWeights_(opacityWeight) {}

        void groups(uint8_t* p, const uint8_t* source, int32_t groups) const {
            constexpr int kSourceBytes = bytesPerPixel(Format);
            for (; groups >= 2; groups -= 2, p += 64, source += 16 * kSourceBytes) {
                const Wide::Reg s = readPixels<Wide, Format>(source, 16);
                Wide::store(p, compose<Wide, Mode, W>(s, Wide::load(p), wideWeights_.of(s)));
            }
            if (groups != 0) {
                const Half::Reg s = readPixels<Half, Format>(source, 8);
                Half::store(p, compose<Half, Mode, W>(s, Half::load(p), splitWeights_.of(s)));
            }
        }

        template <Run Which>
        void exactRun(uint8_t* p, const uint8_t* source, int32_t count) const {
            constexpr int kSourceBytes = bytesPerPixel(Format);
            for (; count > 0; count -= Half::kPixels, p += Half::kPixels * 4, source += Half::kPixels * kSourceBytes) {
                const RunRegister<Which> r(count);
                uint8_t* const base = backBy(p, r.offset * 4);
                const Half::Reg s = readPixelsInto<Format>(backBy(source, r.offset * kSourceBytes), r.first, r.count);
                Half::storePixels(
                    base, r.mask(),
                    compose<Half, Mode, W, Rounding::Exact>(s, Half::loadPixels(base, r.mask()), exactWeights_.of(s)));
            }
        }

        // One register for the whole row.
        void narrowRow(uint8_t* p, const uint8_t* source, int32_t count, int32_t bodyFirst, int32_t bodyPixels) const {
            const __mmask16 pixels = Wide::lanes(0, count);
            const Wide::Reg s = readPixels<Wide, Format>(source, count);
            const Wide::Reg d = Wide::loadPixels(p, pixels);
            Wide::storePixels(
                p, pixels,
                composeNarrow<Mode, W>(s, d, wideExactWeights_, wideWeights_, Wide::lanes(bodyFirst, bodyPixels)));
        }

        void exactEnds(uint8_t* head, const uint8_t* headSource, int32_t headCount, uint8_t* tail,
                       const uint8_t* tailSource, int32_t tailCount) const {
            const RowEnds ends(headCount, tailCount);
            const Wide::Reg s = ends.readSource<Format>(headSource, tailSource);
            ends.storeTarget(
                head, tail,
                compose<Wide, Mode, W, Rounding::Exact>(s, ends.loadTarget(head, tail), wideExactWeights_.of(s)));
        }

    private:
        VectorWeights<Wide, kStoredWeighting<W>> wideWeights_;
        VectorWeights<Wide, kStoredWeighting<W>, Rounding::Exact> wideExactWeights_;
        VectorWeights<Half, kStoredWeighting<W>> splitWeights_;
        VectorWeights<Half, kStoredWeighting<W>, Rounding::Exact> exactWeights_;
    };
};

}  // namespace tessary::kernels
