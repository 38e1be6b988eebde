#pragma once
// The 256-bit instructions the vector body needs: all 8 pixels of a group in
// one register. A group starts on a 16-byte boundary only, so stores are
// unaligned 32-byte stores. Included only inside the target region of a
// kernel source (AVX2 or AVX-512). Each path instantiates the policy with its
// own tag, so that the copy compiled for AVX-512 is never the one the AVX2
// path calls.

#include <immintrin.h>

#include <cstdint>

namespace tessary::kernels {

template <class PathTag>
struct Vector256 {
    using Reg = __m256i;
    static constexpr int kPixels = 8;

    static Reg load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint8_t* p, Reg v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Reg loadUnaligned(const uint8_t* p) { return load(p); }
    static void storeUnaligned(uint8_t* p, Reg v) { store(p, v); }
    static Reg laneIndices() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static Reg greater32(Reg a, Reg b) { return _mm256_cmpgt_epi32(a, b); }

    static Reg set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static Reg set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }

    static Reg add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg sub16(Reg a, Reg b) { return _mm256_sub_epi16(a, b); }
    static Reg mulhi16(Reg a, Reg b) { return _mm256_mulhi_epu16(a, b); }
    static Reg mullo16(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    template <int N>
    static Reg srli16(Reg a) {
        return _mm256_srli_epi16(a, N);
    }
    template <int N>
    static Reg slli16(Reg a) {
        return _mm256_slli_epi16(a, N);
    }
    template <int N>
    static Reg srli32(Reg a) {
        return _mm256_srli_epi32(a, N);
    }
    template <int N>
    static Reg slli32(Reg a) {
        return _mm256_slli_epi32(a, N);
    }
    static Reg alphaLanes(Reg v) {
        const Reg alpha = srli32<24>(v);
        return orBits(alpha, slli32<16>(alpha));
    }
    static Reg addSaturate8(Reg a, Reg b) { return _mm256_adds_epu8(a, b); }
    static Reg subtractSaturate8(Reg a, Reg b) { return _mm256_subs_epu8(a, b); }
    static Reg andBits(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg orBits(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg xorBits(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    static Reg reverse(Reg v) { return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }

    // The same byte shuffle in both 128-bit halves.
    static Reg shuffleInHalves(Reg v, __m128i pattern) {
        return _mm256_shuffle_epi8(v, _mm256_broadcastsi128_si256(pattern));
    }
};

}  // namespace tessary::kernels
