#pragma once
// The frame currently handed to the render workers.

#include <cstdint>
#include <memory>

#include <tessary/platform/CriticalSection.h>

namespace tessary {

class SpriteDrawer;

/// The frame currently handed to the render workers; the Screen's own.
struct FrameJob {
    /// Set before each composed frame; read by the workers under bandLock.
    std::shared_ptr<SpriteDrawer> drawer;
    /// The next band index to hand out: reset to 0 per frame, taken under bandLock.
    int32_t nextBand = 0;
    /// Guards nextBand.
    CriticalSection bandLock;
    /// One presentation to the device context at a time; never held together with bandLock.
    CriticalSection presentLock;
};

}  // namespace tessary
