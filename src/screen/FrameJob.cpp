#include "screen/FrameJob.h"

#include <cstddef>
#include <utility>

#include <tessary/pixel/Image.h>
#include <tessary/pixel/MemoryHelper.h>
#include <tessary/sprite/SpriteDrawer.h>
#include "screen/BandPresenter.h"

namespace tessary {

FrameJob::FrameJob(std::shared_ptr<SpriteDrawer> drawer, BandPresenter& presenter)
    : drawer_(std::move(drawer)), presenter_(presenter) {}

void FrameJob::open() {
    CriticalSectionGuard guard(bandLock_);
    nextBand_ = 0;
    bandCount_ = drawer_->getBandCount();
}

// The drawer's snapshot is read only after bandLock was taken once, and the
// frame thread ends the frame only after taking bandLock again, so the lock
// orders every read between the two.
void FrameJob::drawBands(IImage& bandImage) {
    const uint32_t bandHeight = drawer_->getBandHeight();
    for (;;) {
        uint32_t band = 0;
        {
            CriticalSectionGuard guard(bandLock_);
            // Past the end the counter stays put: it cannot run over.
            if (nextBand_ >= bandCount_) return;
            band = nextBand_++;
        }
        const Rect dirty = drawer_->getBandDirtyRect(band);
        if (isEmpty(dirty)) continue;
        drawer_->drawBand(band, bandImage);
        presenter_.present(bandImage, dirty, static_cast<int32_t>(band * bandHeight));
    }
}

bool FrameJob::hasBandsLeft() {
    CriticalSectionGuard guard(bandLock_);
    return nextBand_ < bandCount_;
}

std::shared_ptr<Image> FrameJob::makeBandImage() const {
    // The Screen keeps the width at most 8192, so the pitch and a band's bytes
    // stay within Screen::kBandBytes and fit int32.
    const uint32_t width = drawer_->getWidth();
    const uint32_t bandHeight = drawer_->getBandHeight();
    const std::size_t pitch = std::size_t{width} * 4;
    ByteBuffer buffer = MemoryHelper::allocate(pitch * bandHeight);
    return std::make_shared<Image>(static_cast<int32_t>(width), static_cast<int32_t>(bandHeight),
                                   static_cast<int32_t>(pitch), std::move(buffer));
}

}  // namespace tessary
