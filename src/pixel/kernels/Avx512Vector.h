#pragma once
// The AVX-512 path (F, BW and VL): a body of two groups in one 512-bit
// register, a single group in a 256-bit one, and the exact-rounding head,
// tail and short rows as masked 256-bit runs instead of a pixel at a time.
// Masked loads read exactly the source bytes of the pixels drawn, never past
// them. Included only inside the AVX-512 target region of its kernel source.

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include <tessary/pixel/PixelFormat.h>
#include "pixel/kernels/Vector256.h"
#include "pixel/kernels/VectorOps.h"

namespace tessary::kernels {

// 8 pixels per register, with the AVX-512 masked loads and stores.
struct Avx512Tag;
struct Avx512Half : Vector256<Avx512Tag> {
    using Mask = __mmask32;
    static Mask byteMask(int bytes) { return static_cast<Mask>(bytes >= 32 ? ~0ull : (1ull << bytes) - 1); }
    static Reg loadBytes(const uint8_t* p, int bytes) { return _mm256_maskz_loadu_epi8(byteMask(bytes), p); }
    static Reg loadPixels(const uint8_t* p, int pixels) {
        return _mm256_maskz_loadu_epi32(static_cast<__mmask8>((1u << pixels) - 1), p);
    }
    static void storePixels(uint8_t* p, int pixels, Reg v) {
        _mm256_mask_storeu_epi32(p, static_cast<__mmask8>((1u << pixels) - 1), v);
    }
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
    template <int N>
    static Reg slli16(Reg a) {
        return _mm512_slli_epi16(a, N);
    }
    template <int N>
    static Reg srli32(Reg a) {
        return _mm512_srli_epi32(a, N);
    }
    template <int N>
    static Reg slli32(Reg a) {
        return _mm512_slli_epi32(a, N);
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

template <PixelFormat Format>
struct SpreadPattern;

template <>
struct SpreadPattern<PixelFormat::Gray8> {  // each level replicated into a whole pixel
    static __m128i inLane(int lane) {
        const char b = static_cast<char>(4 * lane);
        return _mm_setr_epi8(b, b, b, b, char(b + 1), char(b + 1), char(b + 1), char(b + 1), char(b + 2), char(b + 2),
                             char(b + 2), char(b + 2), char(b + 3), char(b + 3), char(b + 3), char(b + 3));
    }
};

template <>
struct SpreadPattern<PixelFormat::GrayAlpha16> {  // (level, alpha) to (level, level, level, alpha)
    static __m128i inLane(int) { return _mm_setr_epi8(0, 0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 6, 6, 6, 7); }
};

template <>
struct SpreadPattern<PixelFormat::Bgr24> {  // 3 bytes to 4, byte 3 cleared as the exact path does
    static __m128i inLane(int) { return _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128); }
};

template <PixelFormat Format>
struct PixelsFromBytes<Avx512Half, Format> {
    static __m256i convert(__m256i bytes) {
        if constexpr (bytesPerPixel(Format) == 4) {
            return bytes;
        } else {
            __m256i lanes;
            if constexpr (Format == PixelFormat::Gray8)
                lanes =
                    _mm256_broadcastsi128_si256(_mm256_castsi256_si128(bytes));  // bytes 0-7 seen from lane 1 as 4-7
            else if constexpr (Format == PixelFormat::GrayAlpha16)
                lanes = _mm256_permute4x64_epi64(bytes, 0x50);  // qwords 0, 0, 1, 1
            else
                lanes = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6));
            return _mm256_shuffle_epi8(
                lanes, _mm256_setr_m128i(SpreadPattern<Format>::inLane(0),
                                         SpreadPattern<Format>::inLane(Format == PixelFormat::Gray8 ? 1 : 0)));
        }
    }
};

template <PixelFormat Format>
struct PixelsFromBytes<Avx512Wide, Format> {
    static __m512i convert(__m512i bytes) {
        if constexpr (bytesPerPixel(Format) == 4) {
            return bytes;
        } else {
            __m512i lanes;
            __m512i pattern;
            if constexpr (Format == PixelFormat::Gray8) {
                lanes = _mm512_broadcast_i32x4(_mm512_castsi512_si128(bytes));
                pattern = _mm512_inserti64x4(
                    _mm512_castsi256_si512(
                        _mm256_setr_m128i(SpreadPattern<Format>::inLane(0), SpreadPattern<Format>::inLane(1))),
                    _mm256_setr_m128i(SpreadPattern<Format>::inLane(2), SpreadPattern<Format>::inLane(3)), 1);
            } else {
                if constexpr (Format == PixelFormat::GrayAlpha16)
                    lanes = _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 0, 1, 1, 2, 2, 3, 3), bytes);
                else
                    lanes = _mm512_permutexvar_epi32(
                        _mm512_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12), bytes);
                pattern = _mm512_broadcast_i32x4(SpreadPattern<Format>::inLane(0));
            }
            return _mm512_shuffle_epi8(lanes, pattern);
        }
    }
};

// count pixels (1 to V::kPixels) of one format, read with a byte mask.
template <class V, PixelFormat Format>
inline typename V::Reg readPixels(const uint8_t* p, int count) {
    return PixelsFromBytes<V, Format>::convert(V::loadBytes(p, count * bytesPerPixel(Format)));
}

template <PixelFormat Format>
struct VectorReader<Avx512Half, Format> {
    static Group<Avx512Half> read(const uint8_t* p) { return {{readPixels<Avx512Half, Format>(p, 8)}}; }
};

struct Avx512Path {
    static constexpr bool kRuns = true;
    using Half = Avx512Half;
    using Wide = Avx512Wide;

    // A fill's weight is the same for every pixel (Constant) or there is none.
    template <BlendMode Mode, Weighting W>
    class FillBody {
    public:
        FillBody(uint32_t color, int exactWeight, int splitWeight)
            : wideColor_(Wide::set32(color)),
              wideWeight_(Wide::set16(splitWeight)),
              color_(Half::set32(color)),
              splitWeight_(Half::set16(splitWeight)),
              exactWeight_(Half::set16(exactWeight)) {}

        void groups(uint8_t* p, int32_t groups) const {
            for (; groups >= 2; groups -= 2, p += 64)
                Wide::store(p, compose<Wide, Mode, W>(wideColor_, Wide::load(p), wideWeight_));
            if (groups != 0) Half::store(p, compose<Half, Mode, W>(color_, Half::load(p), splitWeight_));
        }

        void exactRun(uint8_t* p, int32_t count) const {
            for (; count > 0; count -= Half::kPixels, p += Half::kPixels * 4) {
                const int n = std::min<int32_t>(count, Half::kPixels);
                Half::storePixels(
                    p, n, compose<Half, Mode, W, Rounding::Exact>(color_, Half::loadPixels(p, n), exactWeight_));
            }
        }

    private:
        Wide::Reg wideColor_;
        Wide::Reg wideWeight_;
        Half::Reg color_;
        Half::Reg splitWeight_;
        Half::Reg exactWeight_;
    };

    template <BlendMode Mode, PixelFormat Format, Weighting W>
    class BlitBody {
    public:
        explicit BlitBody(int opacityWeight)
            : wideWeights_(opacityWeight), splitWeights_(opacityWeight), exactWeights_(opacityWeight) {}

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

        void exactRun(uint8_t* p, const uint8_t* source, int32_t count) const {
            constexpr int kSourceBytes = bytesPerPixel(Format);
            for (; count > 0; count -= Half::kPixels, p += Half::kPixels * 4, source += Half::kPixels * kSourceBytes) {
                const int n = std::min<int32_t>(count, Half::kPixels);
                const Half::Reg s = readPixels<Half, Format>(source, n);
                Half::storePixels(
                    p, n, compose<Half, Mode, W, Rounding::Exact>(s, Half::loadPixels(p, n), exactWeights_.of(s)));
            }
        }

    private:
        VectorWeights<Wide, kStoredWeighting<W>> wideWeights_;
        VectorWeights<Half, kStoredWeighting<W>> splitWeights_;
        VectorWeights<Half, kStoredWeighting<W>, Rounding::Exact> exactWeights_;
    };
};

}  // namespace tessary::kernels
