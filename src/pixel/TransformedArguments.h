#pragma once
// What blitTransformed makes of a request's rects, codes and sizes before it
// touches a pixel, written once for it and for those that must agree with
// it without drawing: the render workers, which never meet its exceptions,
// and picking.

#include <cstdint>
#include <limits>

#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/IImage.h>
#include <tessary/pixel/PixelFormat.h>
#include <tessary/pixel/TransformedBlit.h>

namespace tessary {

enum class TransformedArguments {
    Draw,
    EmptyRect,          // draws nothing
    EmptySourceRect,    // draws nothing
    SourceRectOutside,  // throws
    RectTooLarge,       // throws: wider or taller than 2^31 - 1 pixels
    UnknownCode,        // draws nothing: a source format, filter or flip outside its codes
};

// In the order blitTransformed checks them. The blend mode, the opacity and
// the tint's alpha are the caller's: any of them can make a request that
// passes draw nothing.
inline TransformedArguments checkTransformed(const IImage& source, const Rect& rect, const BlitTransform& transform) {
    const Rect& sourceRect = transform.sourceRect;
    if (!coversPixels(rect)) return TransformedArguments::EmptyRect;
    if (!coversPixels(sourceRect)) return TransformedArguments::EmptySourceRect;
    if (sourceRect.left < 0 || sourceRect.top < 0 || sourceRect.right > source.getWidth() ||
        sourceRect.bottom > source.getHeight())
        return TransformedArguments::SourceRectOutside;
    // Sizes up to 2^31 - 1 keep every product of the position arithmetic
    // within 64 bits.
    constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();
    if (int64_t{rect.right} - rect.left > kMaxSize || int64_t{rect.bottom} - rect.top > kMaxSize)
        return TransformedArguments::RectTooLarge;
    if (!isValid(source.getFormat()) || static_cast<uint32_t>(transform.filter) >= uint32_t{kFilterCount} ||
        static_cast<uint32_t>(transform.flip) > static_cast<uint32_t>(Flip::Both))
        return TransformedArguments::UnknownCode;
    return TransformedArguments::Draw;
}

}  // namespace tessary
