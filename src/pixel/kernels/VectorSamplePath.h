#pragma once
// The sampling rows with x86 vector instructions: 128-bit arithmetic on every
// path, and on the wider ones (Lanes 8: AVX2, 16: AVX-512) wider registers
// where they pay: permuted loads instead of gathers for nearest 32-bit
// sources, and the tint; on AVX-512 also both bilinear steps. Every value is
// an exact integer sum, so the lanes compute what the portable path computes,
// byte for byte; columns a register does not fill take the portable path's
// functions. Included only inside the target region of a kernel source, once
// per path: Lanes makes each path's copy its own.

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <tessary/pixel/PixelFormat.h>
#include "pixel/kernels/PortableSamplePath.h"
#include "pixel/kernels/SampleOps.h"
#include "pixel/kernels/SampleTables.h"
#include "pixel/kernels/SourceReader.h"

namespace tessary::kernels {

// AVX-512 operations that start from an undefined register in their plain
// form are written in the zeroing (or merging from zero) form under a full
// mask: GCC warns of the undefined register otherwise.
template <int Lanes>
struct VectorSamplePath {
    using Portable = PortableSamplePath;

    static __m128i loadPixels(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void storePixels(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

    // Four source pixels from k on as 32-bit pixel values.
    template <PixelFormat Format>
    static __m128i readFour(const uint8_t* p) {
        if constexpr (bytesPerPixel(Format) == 4) {
            return loadPixels(p);
        } else {
            using Reader = SourceReader<Format>;
            return _mm_setr_epi32(static_cast<int>(Reader::read(p)), static_cast<int>(Reader::read(p + Reader::kBytes)),
                                  static_cast<int>(Reader::read(p + 2 * Reader::kBytes)),
                                  static_cast<int>(Reader::read(p + 3 * Reader::kBytes)));
        }
    }

    // The lanes 0 .. count - 1 of a 16-lane mask (none for count <= 0).
    static __mmask16 firstLanes(int32_t count) {
        return count <= 0 ? 0 : count >= 16 ? 0xFFFF : static_cast<__mmask16>((1u << count) - 1);
    }

    // Groups of 16 (AVX-512): scaled up, or down to half, a group's pixels
    // lie within 32 of its lowest, and one or two loads of exactly those
    // pixels and a permutation replace a gather of 16 loads. A group is the
    // same in every row: it is taken once for all the rows of a batch, and
    // its case is decided once.
    static void gatherGroupsOf16(const SampleColumns& columns, const SampleRow* rows, int32_t rowCount) {
        static_assert(kColumnGroup == 16);
        const int32_t count = columns.count;
        // The last group may be short: its lanes past the row are neither
        // loaded nor stored.
        for (int32_t g = 0, k = 0; k < count; ++g, k += 16) {
            const __mmask16 columns16 = firstLanes(count - k);
            const uint32_t reach = columns.groupReach[g];
            const int32_t lowest = columns.groupLowest[g];
            const __m512i lanes = _mm512_maskz_loadu_epi32(columns16, columns.groupLanes + k);
            if (reach == 0) {
                const __m512i offsets = _mm512_maskz_loadu_epi32(columns16, columns.offsets + k);
                for (int32_t r = 0; r < rowCount; ++r)
                    _mm512_mask_storeu_epi32(
                        rows[r].out + k, columns16,
                        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), columns16, offsets, rows[r].upper, 1));
            } else if (reach <= 0xFFFF) {
                const auto reached = static_cast<__mmask16>(reach);
                for (int32_t r = 0; r < rowCount; ++r)
                    _mm512_mask_storeu_epi32(
                        rows[r].out + k, columns16,
                        _mm512_maskz_permutexvar_epi32(0xFFFF, lanes,
                                                       _mm512_maskz_loadu_epi32(reached, rows[r].upper + lowest)));
            } else {
                const auto reached = static_cast<__mmask16>(reach >> 16);
                for (int32_t r = 0; r < rowCount; ++r) {
                    const uint8_t* const first = rows[r].upper + lowest;
                    _mm512_mask_storeu_epi32(rows[r].out + k, columns16,
                                             _mm512_permutex2var_epi32(_mm512_loadu_si512(first), lanes,
                                                                       _mm512_maskz_loadu_epi32(reached, first + 64)));
                }
            }
        }
    }

    // Groups of 8 (AVX2), as gatherGroupsOf16 for pixels within 8 of the lowest.
    static int32_t gatherGroupsOf8(const uint8_t* row, const int32_t* offsets, int32_t count, uint32_t* out) {
        const auto* const base = reinterpret_cast<const int*>(row);
        int32_t k = 0;
        for (; k + 8 <= count; k += 8) {
            const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + k));
            const int32_t low = std::min(offsets[k], offsets[k + 7]);
            const int32_t pixels = (std::max(offsets[k], offsets[k + 7]) - low) / 4 + 1;
            __m256i v;
            if (pixels <= 8) {
                const __m256i loaded =
                    _mm256_cmpgt_epi32(_mm256_set1_epi32(pixels), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
                const __m256i lanes = _mm256_srli_epi32(_mm256_sub_epi32(index, _mm256_set1_epi32(low)), 2);
                v = _mm256_permutevar8x32_epi32(_mm256_maskload_epi32(reinterpret_cast<const int*>(row + low), loaded),
                                                lanes);
            } else {
                v = _mm256_i32gather_epi32(base, index, 1);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), v);
        }
        return k;
    }

    // count pixels from `first` backwards.
    static void reverseRow(const uint8_t* first, int32_t count, uint32_t* out) {
        int32_t k = 0;
        if constexpr (Lanes == 16) {
            const __m512i reversed = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
            for (; k + 16 <= count; k += 16)
                _mm512_storeu_si512(
                    out + k, _mm512_maskz_permutexvar_epi32(0xFFFF, reversed,
                                                            _mm512_loadu_si512(first - std::ptrdiff_t{k + 15} * 4)));
        } else if constexpr (Lanes == 8) {
            const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
            for (; k + 8 <= count; k += 8)
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i*>(out + k),
                    _mm256_permutevar8x32_epi32(
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first - std::ptrdiff_t{k + 7} * 4)),
                        reversed));
        }
        for (; k + 4 <= count; k += 4)
            storePixels(out + k, _mm_shuffle_epi32(loadPixels(first - std::ptrdiff_t{k + 3} * 4), 0x1B));
        for (; k < count; ++k) out[k] = loadWord(first - std::ptrdiff_t{k} * 4);
    }

    template <PixelFormat Format>
    static void gatherRows(const SampleColumns& columns, const SampleRow* rows, int32_t count) {
        if constexpr (Lanes == 16 && bytesPerPixel(Format) == 4) {
            if (columns.order == ColumnOrder::Table) {
                gatherGroupsOf16(columns, rows, count);
                return;
            }
        }
        for (int32_t r = 0; r < count; ++r) gatherRow<Format>(rows[r].upper, columns, rows[r].out);
    }

    template <PixelFormat Format>
    static void gatherRow(const uint8_t* row, const SampleColumns& columns, uint32_t* out) {
        if constexpr (bytesPerPixel(Format) != 4) {
            Portable::gatherRow<Format>(row, columns, out);
        } else {
            const int32_t count = columns.count;
            const int32_t* const offsets = columns.offsets;
            if (columns.order == ColumnOrder::Forward) {
                std::memcpy(out, row + offsets[0], std::size_t(count) * 4);
                return;
            }
            if (columns.order == ColumnOrder::Backward) {
                reverseRow(row + offsets[0], count, out);
                return;
            }
            int32_t k = 0;
            if constexpr (Lanes == 8) {
                k = gatherGroupsOf8(row, offsets, count, out);
            }
            for (; k < count; ++k) out[k] = loadWord(row + offsets[k]);
        }
    }

    // Both rows' channels widened to 16 bits and weighted: 255 × 128 at most,
    // so the low half of each product is the whole product.
    template <PixelFormat Format>
    static void interpolateRows(const SampleRow& rows, int32_t first, int32_t count, uint16_t* vertical) {
        constexpr int kBytes = bytesPerPixel(Format);
        const uint8_t* const upper = rows.upper + std::ptrdiff_t{first} * kBytes;
        const uint8_t* const lower = rows.lower + std::ptrdiff_t{first} * kBytes;
        int32_t k = 0;
        if constexpr (Lanes == 16 && kBytes == 4) {
            const __m512i upperWeight = _mm512_set1_epi16(static_cast<short>(kBilinearOne - rows.lowerWeight));
            const __m512i lowerWeight = _mm512_set1_epi16(static_cast<short>(rows.lowerWeight));
            for (; k + 8 <= count; k += 8) {
                const __m512i a =
                    _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + k * 4)));
                const __m512i b =
                    _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + k * 4)));
                _mm512_storeu_si512(vertical + 4 * k, _mm512_add_epi16(_mm512_mullo_epi16(a, upperWeight),
                                                                       _mm512_mullo_epi16(b, lowerWeight)));
            }
        }
        const __m128i upperWeight = _mm_set1_epi16(static_cast<short>(kBilinearOne - rows.lowerWeight));
        const __m128i lowerWeight = _mm_set1_epi16(static_cast<short>(rows.lowerWeight));
        const __m128i zero = _mm_setzero_si128();
        for (; k + 4 <= count; k += 4) {
            const __m128i a = readFour<Format>(upper + k * kBytes);
            const __m128i b = readFour<Format>(lower + k * kBytes);
            const __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), upperWeight),
                                              _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), lowerWeight));
            const __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), upperWeight),
                                               _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), lowerWeight));
            storePixels(vertical + 4 * k, low);
            storePixels(vertical + 4 * k + 8, high);
        }
        if (k < count) {
            const SampleRow rest{upper + k * kBytes, lower + k * kBytes, rows.lowerWeight, nullptr};
            Portable::interpolateRows<Format>(rest, 0, count - k, vertical + 4 * k);
        }
    }

    // One column: its two neighbours' channels side by side (left, right per
    // channel), multiplied by the two weights and summed in one madd.
    static __m128i interpolateColumn(const uint16_t* vertical, int32_t column, __m128i weights) {
        const __m128i both = loadPixels(vertical + 4 * column);
        const __m128i pairs = _mm_unpacklo_epi16(both, _mm_srli_si128(both, 8));
        const __m128i sums = _mm_add_epi32(_mm_madd_epi16(pairs, weights), _mm_set1_epi32(1 << (kBilinearShift - 1)));
        return _mm_srli_epi32(sums, kBilinearShift);
    }

    static void interpolateFour(const uint16_t* vertical, const int32_t* offsets, const uint32_t* weights,
                                uint32_t* out) {
        const __m128i four = loadPixels(weights);
        const __m128i p0 = interpolateColumn(vertical, offsets[0], _mm_shuffle_epi32(four, 0x00));
        const __m128i p1 = interpolateColumn(vertical, offsets[1], _mm_shuffle_epi32(four, 0x55));
        const __m128i p2 = interpolateColumn(vertical, offsets[2], _mm_shuffle_epi32(four, 0xAA));
        const __m128i p3 = interpolateColumn(vertical, offsets[3], _mm_shuffle_epi32(four, 0xFF));
        storePixels(out, _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3)));
    }

    // 8 columns (AVX-512) whose neighbours lie within 16 vertical columns of
    // the lowest: the left and the right neighbour of each taken from those
    // by two permutations, the pairs interleaved and summed as in
    // interpolateColumn, two columns per 128-bit lane. False when they lie
    // farther apart.
    static bool interpolateEight(const uint16_t* vertical, const int32_t* offsets, const uint32_t* weights,
                                 uint32_t* out) {
        const int32_t low = std::min(offsets[0], offsets[7]);
        const int32_t span = std::max(offsets[0], offsets[7]) - low + 2;
        if (span > 16) return false;
        const uint16_t* const first = vertical + 4 * low;
        const __m512i lower8 = _mm512_maskz_loadu_epi64(static_cast<__mmask8>(firstLanes(std::min(span, 8))), first);
        const __m512i upper8 = _mm512_maskz_loadu_epi64(static_cast<__mmask8>(firstLanes(span - 8)), first + 32);
        const __m512i left = _mm512_maskz_cvtepi32_epi64(
            0xFF,
            _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets)), _mm256_set1_epi32(low)));
        const __m512i right = _mm512_add_epi64(left, _mm512_set1_epi64(1));
        const __m512i v0 = _mm512_permutex2var_epi64(lower8, left, upper8);
        const __m512i v1 = _mm512_permutex2var_epi64(lower8, right, upper8);
        const __m512i eight = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights)));
        const __m512i evenWeights = _mm512_maskz_permutexvar_epi32(
            0xFFFF, _mm512_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6), eight);
        const __m512i oddWeights = _mm512_maskz_permutexvar_epi32(
            0xFFFF, _mm512_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3, 5, 5, 5, 5, 7, 7, 7, 7), eight);
        const __m512i round = _mm512_set1_epi32(1 << (kBilinearShift - 1));
        const __m512i even = _mm512_maskz_srli_epi32(
            0xFFFF, _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(v0, v1), evenWeights), round),
            kBilinearShift);
        const __m512i odd = _mm512_maskz_srli_epi32(
            0xFFFF, _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(v0, v1), oddWeights), round),
            kBilinearShift);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm512_maskz_cvtepi16_epi8(0xFFFFFFFF, _mm512_packs_epi32(even, odd)));
        return true;
    }

    static void interpolateColumns(const uint16_t* vertical, const SampleColumns& columns, uint32_t* out) {
        const int32_t count = columns.count;
        const int32_t* const offsets = columns.offsets;
        int32_t k = 0;
        if constexpr (Lanes == 16) {
            for (; k + 8 <= count; k += 8) {
                if (interpolateEight(vertical, offsets + k, columns.weights + k, out + k)) continue;
                interpolateFour(vertical, offsets + k, columns.weights + k, out + k);
                interpolateFour(vertical, offsets + k + 4, columns.weights + k + 4, out + k + 4);
            }
        }
        for (; k + 4 <= count; k += 4) interpolateFour(vertical, offsets + k, columns.weights + k, out + k);
        for (; k < count; ++k) out[k] = kernels::interpolateColumns(vertical + 4 * offsets[k], columns.weights[k]);
    }

    // Each byte unpacked above a zero byte is c << 8, and the high half of
    // (c << 8) × w is (c × w) >> 8, at most 255 for a weight of at most 256.
    // The unpacks and the pack work within 128-bit lanes alike, so the pixels
    // keep their order.
    static void tint(const uint8_t* in, uint32_t* out, int32_t count, const TintWeights& tint) {
        const uint64_t weights = uint64_t{tint.weight[0]} | uint64_t{tint.weight[1]} << 16 |
                                 uint64_t{tint.weight[2]} << 32 | uint64_t{tint.weight[3]} << 48;
        const auto fill = static_cast<int>(tint.alphaFill);
        int32_t k = 0;
        if constexpr (Lanes == 16) {
            const __m512i w = _mm512_set1_epi64(static_cast<long long>(weights));
            const __m512i zero = _mm512_setzero_si512();
            // The last register may be short: masked, its lanes past the row
            // are neither loaded nor stored.
            for (; k < count; k += 16) {
                const __mmask16 pixels = firstLanes(count - k);
                const __m512i p =
                    _mm512_or_si512(_mm512_maskz_loadu_epi32(pixels, in + k * 4), _mm512_set1_epi32(fill));
                const __m512i low = _mm512_mulhi_epu16(_mm512_unpacklo_epi8(zero, p), w);
                const __m512i high = _mm512_mulhi_epu16(_mm512_unpackhi_epi8(zero, p), w);
                _mm512_mask_storeu_epi32(out + k, pixels, _mm512_packus_epi16(low, high));
            }
            return;
        } else if constexpr (Lanes == 8) {
            const __m256i w = _mm256_set1_epi64x(static_cast<long long>(weights));
            const __m256i zero = _mm256_setzero_si256();
            for (; k + 8 <= count; k += 8) {
                const __m256i p = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + k * 4)),
                                                  _mm256_set1_epi32(fill));
                const __m256i low = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, p), w);
                const __m256i high = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, p), w);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_packus_epi16(low, high));
            }
        }
        const __m128i w = _mm_set1_epi64x(static_cast<long long>(weights));
        const __m128i zero = _mm_setzero_si128();
        for (; k + 4 <= count; k += 4) {
            const __m128i p = _mm_or_si128(loadPixels(in + k * 4), _mm_set1_epi32(fill));
            const __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, p), w);
            const __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, p), w);
            storePixels(out + k, _mm_packus_epi16(low, high));
        }
        for (; k < count; ++k) out[k] = tintPixel(loadWord(in + std::ptrdiff_t{k} * 4), tint);
    }
};

}  // namespace tessary::kernels
