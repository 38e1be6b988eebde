#pragma once
// The AVX2 path's policy: the 256-bit instructions and its readers of the
// narrow source formats. Included only by the AVX2 kernel source, inside its
// AVX2 target region.

#include <immintrin.h>

#include <cstdint>

#include <tessary/pixel/PixelFormat.h>
#include "pixel/kernels/Vector256.h"
#include "pixel/kernels/VectorOps.h"

namespace tessary::kernels {

struct Avx2Tag;
using Avx2Vector = Vector256<Avx2Tag>;

// 8 bytes in both halves, each byte replicated into a whole pixel.
template <>
struct VectorReader<Avx2Vector, PixelFormat::Gray8> {
    static Group<Avx2Vector> read(const uint8_t* p) {
        const __m256i levels = _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        const __m256i pattern = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,  //
                                                 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
        return {{_mm256_shuffle_epi8(levels, pattern)}};
    }
};

// 16 bytes per 4 pixels, as on the SSE2 path (the 4 bytes past pixel 7 lie
// in the row or in the Image's slack), each pixel's 3 bytes spread to 4 with
// byte 3 cleared.
template <>
struct VectorReader<Avx2Vector, PixelFormat::Bgr24> {
    static Group<Avx2Vector> read(const uint8_t* p) {
        const __m256i bytes =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 12), reinterpret_cast<const __m128i*>(p));
        return {{Avx2Vector::shuffleInHalves(
            bytes, _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128))}};
    }
};

// The 16 bytes of 8 pixels in one load: each (level, alpha) pair becomes
// (level, level, level, alpha).
template <>
struct VectorReader<Avx2Vector, PixelFormat::GrayAlpha16> {
    static Group<Avx2Vector> read(const uint8_t* p) {
        const __m256i pairs = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        const __m256i pattern = _mm256_setr_epi8(0, 0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 6, 6, 6, 7,  //
                                                 8, 8, 8, 9, 10, 10, 10, 11, 12, 12, 12, 13, 14, 14, 14, 15);
        return {{_mm256_shuffle_epi8(pairs, pattern)}};
    }
};

}  // namespace tessary::kernels
