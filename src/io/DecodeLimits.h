#pragma once
// The one size limit of every decoder: what the PNG loader accepts, so that no
// file format lets a small hostile file ask for more memory than another.

#include <cstdint>

#include <tessary/io/PngLoader.h>

namespace tessary {

// True for a picture of at least one pixel, at most PngLoader's width and
// height, whose decoded rows (width × bytesPerPixel each) fit its byte limit.
// Computed in 64 bits from 32-bit sizes, so nothing overflows.
constexpr bool withinDecodeLimits(uint32_t width, uint32_t height, uint32_t bytesPerPixel) {
    if (width == 0 || height == 0) return false;
    if (width > PngLoader::kMaxWidth || height > PngLoader::kMaxHeight) return false;
    return uint64_t{width} * bytesPerPixel * height <= PngLoader::kMaxDecodedBytes;
}

}  // namespace tessary
