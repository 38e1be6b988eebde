#include "screen/BandPresenter.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include <tessary/pixel/IImage.h>
#include <tessary/pixel/PixelFormat.h>

namespace tessary {

BandPresenter::BandPresenter(IDeviceContext& dc, int32_t width, int32_t height)
    : dc_(dc), width_(width), height_(height), concurrent_(dc.allowsConcurrentPresentation()) {}

void BandPresenter::present(IImage& bandImage, const Rect& dirty, int32_t bandTop) {
    copy(bandImage, &dirty, 1, bandTop, Sharing::Alone);
}

void BandPresenter::presentFrameBand(IImage& bandImage, const Rect* dirty, uint32_t count, int32_t bandTop) {
    copy(bandImage, dirty, count, bandTop, Sharing::BesideFrameBands);
}

void BandPresenter::completeFrame() {
    if (!concurrent_) {
        CriticalSectionGuard guard(presentLock_);
        dc_.frameCompleted();
    } else {
        std::unique_lock<std::shared_mutex> guard(rowsLock_);
        dc_.frameCompleted();
    }
}

void BandPresenter::copy(IImage& bandImage, const Rect* dirty, uint32_t count, int32_t bandTop, Sharing sharing) {
    if (bytesPerPixel(bandImage.getFormat()) != 4) {
        throw std::invalid_argument("tessary::Screen::presentBand: the band image must have 32-bit pixels");
    }
    auto copyRows = [&] {
        ImageWriteLock pixels(bandImage);
        // Only rows the band holds and pixels the window has are copied; a
        // rectangle with left > right or top > bottom covers nothing.
        const int64_t bandBottom = int64_t{bandTop} + bandImage.getHeight();
        for (uint32_t k = 0; k < count; ++k) {
            const int32_t left = std::max(dirty[k].left, 0);
            const int32_t right = std::min({dirty[k].right, width_, bandImage.getWidth()});
            const int32_t top = std::max({dirty[k].top, bandTop, 0});
            const int32_t bottom = static_cast<int32_t>(std::min<int64_t>({dirty[k].bottom, bandBottom, height_}));
            if (left >= right || top >= bottom) continue;
            dc_.present(pixels.pixels(), bandImage.getPitch(), Rect{left, top, right, bottom}, bandTop);
        }
    };
    // One hold of the lock for all of a band's rectangles: with several
    // drawing threads, each hold moves the lock's cache line between them.
    if (!concurrent_) {
        CriticalSectionGuard guard(presentLock_);
        copyRows();
    } else if (sharing == Sharing::BesideFrameBands) {
        std::shared_lock<std::shared_mutex> guard(rowsLock_);
        copyRows();
    } else {
        std::unique_lock<std::shared_mutex> guard(rowsLock_);
        copyRows();
    }
}

}  // namespace tessary
