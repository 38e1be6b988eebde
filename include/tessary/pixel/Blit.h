#pragma once
// Draws a region of a source image of any format into a 32-bit target.

#include <cstdint>

#include <tessary/Export.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/IImage.h>
#include <tessary/pixel/KernelPath.h>
#include <tessary/pixel/PixelFormat.h>

namespace tessary {

/// Draws rect of target from source under `mode` and `opacity`, with the
/// source's own alpha where it has one, on the active kernel path. Destination
/// pixel (x, y) of the placed rect shows source pixel (x - rect.left +
/// origin.x, y - rect.top + origin.y). Clipped against the context's clip and
/// the source bounds in step; requests that cannot draw return silently: an
/// empty rect (also under a context), a rect that the clip leaves empty, a
/// source or target without pixels, no source pixel under the rect, opacity 0,
/// a mode or source format outside 0-4.
///
/// The target must be a 32-bit image, the source keep the slack IImage asks
/// of a blit source. Any thread may draw, as long as no other thread writes
/// the target or the source meanwhile; several may read one source at once.
TESSARY_API void blit(const Point& origin, const ClipContext* context, const IImage& source, IImage& target,
                      BlendMode mode, const Rect& rect, uint8_t opacity);

/// The same on a chosen kernel path; throws std::invalid_argument when
/// isKernelPathSupported(path) is false.
TESSARY_API void blit(KernelPath path, const Point& origin, const ClipContext* context, const IImage& source,
                      IImage& target, BlendMode mode, const Rect& rect, uint8_t opacity);

}  // namespace tessary
