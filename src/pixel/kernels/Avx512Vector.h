#pragma once
// The AVX-512 path's vector policies (F, BW and VL): 8 pixels in a 256-bit
// register with masked loads and stores (Avx512Half), 16 in a 512-bit one
// (Avx512Wide), and the readers of every source format, whole or under a
// byte mask. Masked loads read exactly the source bytes of the pixels asked
// for, never past them. Included only inside the AVX-512 target region of
// its kernel source.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include <tessary/pixel/PixelFormat.h>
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
    static Reg reverse(Reg v) {
        return _mm512_maskz_permutexvar_epi32(
            0xFFFF, _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), v);
    }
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

}  // namespace tessary::kernels
