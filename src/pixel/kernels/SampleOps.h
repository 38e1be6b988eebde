#pragma once
// The sampling arithmetic a pixel at a time: the portable path draws with it,
// and the vector paths use it for the columns their registers do not fill.
// Plain inline functions, included outside every target region, so that each
// path calls the same baseline code.

#include <cstdint>

#include <tessary/pixel/ChannelMath.h>
#include "pixel/kernels/PixelWord.h"
#include "pixel/kernels/SampleTables.h"

namespace tessary::kernels {

// Pixel k of a scratch row, in the byte order the blit kernels read.
inline uint32_t loadPixel(const uint32_t* row, int32_t k) {
    return loadWord(reinterpret_cast<const uint8_t*>(row + k));
}
inline void storePixel(uint32_t* row, int32_t k, uint32_t pixel) {
    storeWord(reinterpret_cast<uint8_t*>(row + k), pixel);
}

// Each byte of two pixels weighted by its row: upper × (128 - fy) + lower ×
// fy, four 16-bit channels (at most 255 × 128).
inline void interpolateRows(uint32_t upper, uint32_t lower, int lowerWeight, uint16_t* channels) {
    for (int c = 0; c < 4; ++c)
        channels[c] = static_cast<uint16_t>(static_cast<int>(channelOf(upper, c * 8)) * (kBilinearOne - lowerWeight) +
                                            static_cast<int>(channelOf(lower, c * 8)) * lowerWeight);
}

// Two neighbouring columns of row-weighted channels (left at v, right at v +
// 4) weighted by weights (left in the low, right in the high 16 bits), the
// whole four-pixel sum rounded once.
inline uint32_t interpolateColumns(const uint16_t* v, uint32_t weights) {
    const int left = static_cast<int>(weights & 0xFFFFu);
    const int right = static_cast<int>(weights >> 16);
    uint32_t pixel = 0;
    for (int c = 0; c < 4; ++c) {
        const int sum = v[c] * left + v[4 + c] * right + (1 << (kBilinearShift - 1));
        pixel |= static_cast<uint32_t>(sum >> kBilinearShift) << (c * 8);
    }
    return pixel;
}

// Each byte times toWeight of its tint component, >> 8: 255 leaves it as it is.
inline uint32_t tintPixel(uint32_t pixel, const TintWeights& tint) {
    pixel |= tint.alphaFill;
    uint32_t result = 0;
    for (int c = 0; c < 4; ++c) result |= ((channelOf(pixel, c * 8) * tint.weight[c]) >> 8) << (c * 8);
    return result;
}

}  // namespace tessary::kernels
