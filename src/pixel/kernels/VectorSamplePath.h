#pragma once
// The sampling rows with x86 vector instructions: 128-bit arithmetic on every
// path, and the gathers of the wider paths for nearest 32-bit sources. Every
// value is an exact integer sum, so the lanes compute what the portable path
// computes, byte for byte; columns a register does not fill take the portable
// path's functions. Included only inside the target region of a kernel source,
// once per path: GatherLanes (4, 8 or 16) makes each path's copy its own.

#include <emmintrin.h>
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <tessary/pixel/PixelFormat.h>
#include "pixel/kernels/PortableSamplePath.h"
#include "pixel/kernels/SampleOps.h"
#include "pixel/kernels/SampleTables.h"
#include "pixel/kernels/SourceReader.h"

namespace tessary::kernels {

template <int GatherLanes>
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
            int32_t k = 0;
            if (columns.order == ColumnOrder::Backward) {
                // Pixel k lies k pixels before the first one's.
                const uint8_t* const first = row + offsets[0];
                for (; k + 4 <= count; k += 4)
                    storePixels(out + k, _mm_shuffle_epi32(loadPixels(first - std::ptrdiff_t{k + 3} * 4), 0x1B));
                for (; k < count; ++k) out[k] = loadWord(first - std::ptrdiff_t{k} * 4);
                return;
            }
            const auto* const base = reinterpret_cast<const int*>(row);
            if constexpr (GatherLanes == 16) {
                // The masked form from zero under a full mask: GCC warns of the
                // undefined register the plain form starts from.
                for (; k + 16 <= count; k += 16)
                    _mm512_storeu_si512(out + k, _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF,
                                                                             _mm512_loadu_si512(offsets + k), base, 1));
                if (k < count) {
                    const auto lanes = static_cast<__mmask16>((1u << (count - k)) - 1);
                    const __m512i index = _mm512_maskz_loadu_epi32(lanes, offsets + k);
                    _mm512_mask_storeu_epi32(
                        out + k, lanes, _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, index, base, 1));
                }
                return;
            } else if constexpr (GatherLanes == 8) {
                for (; k + 8 <= count; k += 8)
                    _mm256_storeu_si256(
                        reinterpret_cast<__m256i*>(out + k),
                        _mm256_i32gather_epi32(base, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + k)),
                                               1));
            }
            for (; k < count; ++k) out[k] = loadWord(row + offsets[k]);
        }
    }

    // Both rows' channels widened to 16 bits and weighted: 255 × 128 at most,
    // so the low half of each product is the whole product.
    template <PixelFormat Format>
    static void interpolateRows(const SampleRows& rows, int32_t first, int32_t count, uint16_t* vertical) {
        constexpr int kBytes = bytesPerPixel(Format);
        const uint8_t* const upper = rows.upper + std::ptrdiff_t{first} * kBytes;
        const uint8_t* const lower = rows.lower + std::ptrdiff_t{first} * kBytes;
        const __m128i upperWeight = _mm_set1_epi16(static_cast<short>(kBilinearOne - rows.lowerWeight));
        const __m128i lowerWeight = _mm_set1_epi16(static_cast<short>(rows.lowerWeight));
        const __m128i zero = _mm_setzero_si128();
        int32_t k = 0;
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
            const SampleRows rest{upper + k * kBytes, lower + k * kBytes, rows.lowerWeight};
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

    static void interpolateColumns(const uint16_t* vertical, const SampleColumns& columns, uint32_t* out) {
        const int32_t count = columns.count;
        const int32_t* const offsets = columns.offsets;
        int32_t k = 0;
        for (; k + 4 <= count; k += 4) {
            const __m128i weights = loadPixels(columns.weights + k);
            const __m128i p0 = interpolateColumn(vertical, offsets[k], _mm_shuffle_epi32(weights, 0x00));
            const __m128i p1 = interpolateColumn(vertical, offsets[k + 1], _mm_shuffle_epi32(weights, 0x55));
            const __m128i p2 = interpolateColumn(vertical, offsets[k + 2], _mm_shuffle_epi32(weights, 0xAA));
            const __m128i p3 = interpolateColumn(vertical, offsets[k + 3], _mm_shuffle_epi32(weights, 0xFF));
            storePixels(out + k, _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3)));
        }
        for (; k < count; ++k) out[k] = kernels::interpolateColumns(vertical + 4 * offsets[k], columns.weights[k]);
    }

    static void tint(uint32_t* pixels, int32_t count, const TintWeights& tint) {
        const __m128i weights = _mm_setr_epi16(static_cast<short>(tint.weight[0]), static_cast<short>(tint.weight[1]),
                                               static_cast<short>(tint.weight[2]), static_cast<short>(tint.weight[3]),
                                               static_cast<short>(tint.weight[0]), static_cast<short>(tint.weight[1]),
                                               static_cast<short>(tint.weight[2]), static_cast<short>(tint.weight[3]));
        const __m128i fill = _mm_set1_epi32(static_cast<int>(tint.alphaFill));
        const __m128i zero = _mm_setzero_si128();
        int32_t k = 0;
        // A channel times a weight of at most 256 fits 16 bits.
        for (; k + 4 <= count; k += 4) {
            const __m128i p = _mm_or_si128(loadPixels(pixels + k), fill);
            const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), weights), 8);
            const __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), weights), 8);
            storePixels(pixels + k, _mm_packus_epi16(low, high));
        }
        for (; k < count; ++k) pixels[k] = tintPixel(pixels[k], tint);
    }
};

}  // namespace tessary::kernels
