#pragma once
// Paints a rectangle of a 32-bit target with one colour.

#include <cstdint>

#include <tessary/Export.h>
#include <tessary/pixel/Color.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/IImage.h>
#include <tessary/pixel/KernelPath.h>
#include <tessary/pixel/PixelFormat.h>

namespace tessary {

/// Paints rect of a 32-bit target with one colour, on the active kernel path.
/// Moves rect by context->offset and clips it by context->clip (when a context
/// is given), then fills it under `mode` and `opacity`, and the colour's alpha
/// when it has one. Requests that cannot draw return silently: an empty rect
/// (also under a context), an empty placed rect, a translucent colour with
/// alpha 0, opacity 0, a mode outside 0-4, a rect outside the target or a
/// target without pixels. Any thread may draw, as long as no other thread uses
/// the target meanwhile.
TESSARY_API void fill(const Color& color, const ClipContext* context, IImage& target, BlendMode mode, const Rect& rect,
                      uint8_t opacity);

/// The same on a chosen kernel path; throws std::invalid_argument when
/// isKernelPathSupported(path) is false.
TESSARY_API void fill(KernelPath path, const Color& color, const ClipContext* context, IImage& target, BlendMode mode,
                      const Rect& rect, uint8_t opacity);

}  // namespace tessary
