#include "screen/BandPresenter.h"

#include <algorithm>
#include <stdexcept>

#include <tessary/pixel/IImage.h>
#include <tessary/pixel/PixelFormat.h>

namespace tessary {

void BandPresenter::present(IImage& bandImage, const Rect& dirty, int32_t bandTop) {
    if (bytesPerPixel(bandImage.getFormat()) != 4) {
        throw std::invalid_argument("tessary::Screen::presentBand: the band image must have 32-bit pixels");
    }
    // Only rows the band holds and pixels the window has are copied; a
    // rectangle with left > right or top > bottom covers nothing.
    const int64_t bandBottom = int64_t{bandTop} + bandImage.getHeight();
    const int32_t left = std::max(dirty.left, 0);
    const int32_t right = std::min({dirty.right, width_, bandImage.getWidth()});
    const int32_t top = std::max({dirty.top, bandTop, 0});
    const int32_t bottom = static_cast<int32_t>(std::min<int64_t>({dirty.bottom, bandBottom, height_}));
    if (left >= right || top >= bottom) return;

    CriticalSectionGuard guard(presentLock_);
    ImageWriteLock pixels(bandImage);
    dc_.present(pixels.pixels(), bandImage.getPitch(), Rect{left, top, right, bottom}, bandTop);
}

}  // namespace tessary
