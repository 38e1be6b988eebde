#pragma once
// Draws a rectangle of a source image scaled, flipped and tinted into any
// rectangle of a 32-bit target, through the blit's own mixing.

#include <cstdint>

#include <tessary/Export.h>
#include <tessary/pixel/Color.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/IImage.h>
#include <tessary/pixel/KernelPath.h>
#include <tessary/pixel/PixelFormat.h>

namespace tessary {

/// How a scaled source is sampled.
enum class Filter : int32_t {
    Nearest = 0,   ///< The source pixel under each sample position.
    Bilinear = 1,  ///< The four source pixels around it, weighted by distance.
};

/// The number of filters.
constexpr int32_t kFilterCount = 2;

/// Mirroring of the drawn picture; the two flips combine as bits.
enum class Flip : int32_t {
    None = 0,        ///< As the source lies.
    Horizontal = 1,  ///< Right to left: the destination's first column shows the source rect's last.
    Vertical = 2,    ///< Bottom to top.
    Both = 3,        ///< Both, a half turn.
};

/// What to make of the source before it is mixed into the target.
struct TESSARY_API BlitTransform {
    /// The source pixels drawn, in source coordinates. It must lie inside the
    /// source image; the samples never reach outside it (a sprite cut from a
    /// sheet never shows its neighbour).
    Rect sourceRect;
    Flip flip = Flip::None;           ///< Mirroring of the destination.
    Filter filter = Filter::Nearest;  ///< How scaled samples are taken.
    Color tint = Color::gray(255);    ///< Multiplies each sample; white changes nothing.
};

/// True when tint leaves every sample unchanged: blue, green, red and alpha all 255.
constexpr bool isNeutralTint(const Color& tint) {
    return (tint.pack() & 0x00FFFFFFu) == 0x00FFFFFFu && tint.getAlpha() == 255;
}

/// Draws transform.sourceRect of source into rect of target, under `mode` and
/// `opacity`, on the active kernel path. rect is placed and clipped by the
/// context as blit places and clips it; clipping never changes which source
/// position a destination pixel shows.
///
/// The arithmetic, exact and the same on every kernel path. Let the source
/// rect be sw × sh pixels and rect dw × dh; columns and rows are counted from
/// each rect's top-left corner.
/// - Sample positions at pixel centres, in 16.16 fixed point: destination
///   column i shows the source at px = floor((2j + 1) × sw × 65536 / (2 ×
///   dw)), with j = i, or j = dw - 1 - i under a horizontal flip: the centre
///   of column j mapped into source-rect pixels whose centres lie at whole
///   numbers plus 1/2. The kernels step from column to column keeping the
///   division's remainder, so the positions never drift, at any scale. Rows
///   alike with sh, dh and the vertical flip.
/// - Nearest: the source column floor(px / 65536), always inside the source
///   rect.
/// - Bilinear: the position p = px - 32768 (between pixel centres); x0 =
///   floor(p / 65536), fx = (p mod 65536) >> 9 (a 7-bit weight, 0-127); where
///   p < 0 the sample takes x0 = 0 and fx = 0, where
///   x0 >= sw - 1 it takes x0 = sw - 1 and fx = 0: the edges are clamped to
///   the source rect. Rows alike give y0 and fy. Each of the four bytes of the
///   pixel value (blue, green, red, and byte 3: alpha where the format has it)
///   of the four pixels c(x, y) is then weighted on its own, with straight
///   (not premultiplied) alpha:
///   (c(x0, y0) (128 - fx) (128 - fy) + c(x0 + 1, y0) fx (128 - fy) +
///    c(x0, y0 + 1) (128 - fx) fy + c(x0 + 1, y0 + 1) fx fy + 8192) >> 14,
///   one rounding of the whole sum. A 1:1 scale samples every pixel exactly.
/// - Tint: each of blue, green and red becomes (c × toWeight(t)) >> 8 with t
///   the tint's matching component, and alpha (255 for a format without
///   alpha) becomes (a × toWeight(tint alpha)) >> 8. A white tint changes
///   nothing; a tint whose alpha is 0 draws nothing.
/// - Mixing: the sample, a 32-bit pixel value with its alpha (if the source
///   has alpha or the tint is translucent), is then drawn exactly as blit
///   draws a Bgra32 pixel (a Bgrx32 pixel when neither applies), with the
///   blit's blend mode, opacity and per-position rounding over the drawn
///   part of each row.
/// A request of the source rect's own size, unflipped and with a white tint,
/// is the blit of that rect (whatever the filter) and runs blit's kernels.
/// Of its own size but mirrored or tinted, a Bgra32 or Bgrx32 source is
/// drawn by the same kernels too, reading each row right to left or tinting
/// each pixel as they read it: no pass over the samples of its own.
///
/// Requests that cannot draw return silently, as blit's do: a rect or source
/// rect without pixels, a rect the clip leaves empty, opacity 0, a tint alpha
/// of 0, a mode, source format, filter or flip outside its codes. Any scale
/// is drawn; std::invalid_argument is thrown for a source rect reaching
/// outside the source and for a rect wider or taller than 2^31 - 1 (every
/// product of the position arithmetic then fits 64 bits). The target
/// must be a 32-bit image, the source keep the slack IImage asks of a blit
/// source. Threads as for blit. Each thread keeps the scratch its samples
/// need and grows it only for a request wider than any it drew before, so
/// drawing allocates nothing once a thread has drawn its widest sprite.
TESSARY_API void blitTransformed(const ClipContext* context, const IImage& source, IImage& target, BlendMode mode,
                                 const Rect& rect, const BlitTransform& transform, uint8_t opacity);

/// The same on a chosen kernel path; throws std::invalid_argument when
/// isKernelPathSupported(path) is false.
TESSARY_API void blitTransformed(KernelPath path, const ClipContext* context, const IImage& source, IImage& target,
                                 BlendMode mode, const Rect& rect, const BlitTransform& transform, uint8_t opacity);

}  // namespace tessary
