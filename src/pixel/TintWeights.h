#pragma once
// The tint of a transformed blit as the sampling kernels apply it: the
// weight of each component, and the alpha a source without one counts as.

#include <cstdint>

#include <tessary/pixel/ChannelMath.h>
#include <tessary/pixel/Color.h>
#include <tessary/pixel/PixelFormat.h>
#include "pixel/kernels/SampleTables.h"

namespace tessary {

inline kernels::TintWeights tintWeights(const Color& tint, PixelFormat format) {
    const uint32_t packed = tint.pack();
    return kernels::TintWeights{{static_cast<uint16_t>(toWeight(static_cast<int>(packed & 0xFF))),
                                 static_cast<uint16_t>(toWeight(static_cast<int>(packed >> 8 & 0xFF))),
                                 static_cast<uint16_t>(toWeight(static_cast<int>(packed >> 16 & 0xFF))),
                                 static_cast<uint16_t>(toWeight(tint.getAlpha()))},
                                hasAlpha(format) ? 0u : 0xFF000000u};
}

}  // namespace tessary
