#include <tessary/pixel/Fill.h>

#include <tessary/pixel/ChannelMath.h>
#include "pixel/kernels/KernelArea.h"
#include "pixel/kernels/KernelTables.h"

namespace tessary {

namespace {

void fillWith(const kernels::FillKernelTable& table, const Color& color, const ClipContext* context, IImage& target,
              BlendMode mode, const Rect& rect, uint8_t opacity) {
    // An empty rect draws nothing, also under a context, where intersect's
    // identity rule would otherwise turn it into the whole clip.
    if (!coversPixels(rect)) return;
    Rect area = rect;
    if (context != nullptr) {
        area = offsetRect(rect, context->offset.x, context->offset.y);
        // Moved far enough, a rect saturates at the int32 range and collapses.
        if (!coversPixels(area)) return;
        area = intersect(area, context->clip);
        if (!coversPixels(area)) return;
    }
    // The part inside the target: what every kernel would cut first, cut
    // here once, so that a fill that lands outside costs no kernel call.
    area = kernels::clipToTarget(target, area);
    if (!coversPixels(area)) return;
    const bool translucent = color.isTranslucent();
    const int alpha = color.getAlpha();
    if (translucent && alpha == 0) return;
    if (opacity == 0) return;
    if (!isValid(mode)) return;
    const kernels::FillRequest request{color.pack(), alpha, toWeight(opacity)};
    table[kernels::fillKernelIndex(mode, opacity < 255, translucent)](target, area, request);
}

}  // namespace

void fill(KernelPath path, const Color& color, const ClipContext* context, IImage& target, BlendMode mode,
          const Rect& rect, uint8_t opacity) {
    fillWith(kernels::getSupportedKernelPath(path).tables->fill, color, context, target, mode, rect, opacity);
}

void fill(const Color& color, const ClipContext* context, IImage& target, BlendMode mode, const Rect& rect,
          uint8_t opacity) {
    fillWith(kernels::getActiveKernels().fill, color, context, target, mode, rect, opacity);
}

}  // namespace tessary
