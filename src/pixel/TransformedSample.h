#pragma once
// The one sample a transformed blit mixes at a position of its rect, for a
// caller that asks about single positions (what shows under the pointer)
// instead of drawing.

#include <cstdint>

#include <tessary/pixel/IImage.h>
#include <tessary/pixel/TransformedBlit.h>

namespace tessary {

// The 32-bit pixel value (blue, green, red in bytes 0-2, alpha in byte 3)
// that blitTransformed mixes at column `column`, row `row` of a rect of
// `width` × `height` pixels, both counted from the rect's top-left corner:
// the sample its arithmetic takes there, tinted. Byte 3 is the alpha of the
// sample, 255 before the tint for a source format without alpha, so that 0
// means the blit leaves the pixel as it is. Taken by the portable sampling
// kernels, which every kernel path matches bit for bit.
//
// Throws std::invalid_argument where blitTransformed would draw nothing or
// throw: a source rect without pixels or reaching outside the source, a
// source format, filter or flip outside its codes, a size below 1, or a
// position outside the rect.
uint32_t sampleTransformed(const IImage& source, const BlitTransform& transform, int32_t width, int32_t height,
                           int32_t column, int32_t row);

}  // namespace tessary
