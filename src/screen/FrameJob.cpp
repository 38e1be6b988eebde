#include "screen/FrameJob.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include <tessary/pixel/Image.h>
#include <tessary/pixel/MemoryHelper.h>
#include <tessary/sprite/SpriteDrawer.h>
#include "screen/BandPresenter.h"

namespace tessary {

FrameJob::FrameJob(std::shared_ptr<SpriteDrawer> drawer, BandPresenter& presenter)
    : drawer_(std::move(drawer)), presenter_(presenter) {}

void FrameJob::open(std::size_t drawingThreads) {
    nextBand_.store(0, std::memory_order_relaxed);
    bandCount_ = drawer_->getBandCount();
    const std::size_t takes = std::max<std::size_t>(drawingThreads, 1) * kTakesPerThread;
    bandsPerTake_ = static_cast<uint32_t>(std::clamp<std::size_t>(bandCount_ / takes, 1, kMaxBandsPerTake));
    failed_.store(false, std::memory_order_relaxed);
    failure_ = nullptr;
}

void FrameJob::abandon() { nextBand_.store(bandCount_, std::memory_order_relaxed); }

bool FrameJob::drawBands(IImage& bandImage) {
    try {
        const uint32_t bandHeight = drawer_->getBandHeight();
        for (;;) {
            // Each drawing thread takes at most one take past the end per
            // frame, so the counter stays far from wrapping.
            const uint32_t first = nextBand_.fetch_add(bandsPerTake_, std::memory_order_relaxed);
            if (first >= bandCount_) return true;
            const uint32_t end = first + std::min(bandsPerTake_, bandCount_ - first);
            for (uint32_t band = first; band < end; ++band) {
                const Rect dirty = drawer_->getBandDirtyRect(band);
                if (isEmpty(dirty)) continue;
                drawer_->drawBand(band, bandImage);
                // One rectangle in the Band mode; in the Rectangles mode each
                // apart, leaving what lies between them in the window as it was.
                const uint32_t parts = drawer_->getBandDirtyRectCount(band);
                Rect rects[SpriteDrawer::kMaxBandRects];
                for (uint32_t k = 0; k < parts; ++k) rects[k] = drawer_->getBandDirtyRect(band, k);
                presenter_.presentFrameBand(bandImage, rects, parts, static_cast<int32_t>(band * bandHeight));
            }
        }
#if defined(__GLIBCXX__)
    } catch (abi::__forced_unwind&) {
        throw;  // thread cancellation must unwind through
#endif
    } catch (...) {
        // The first error speaks for the frame; later ones add nothing to
        // what the frame thread does about it.
        if (!failed_.exchange(true, std::memory_order_relaxed)) failure_ = std::current_exception();
        return false;
    }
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
