#pragma once

#include <cstdint>

#include <tessary/Export.h>
#include <tessary/pixel/Geometry.h>

namespace tessary {

/// The window's pixels as the Screen sees them: the target of every band
/// presentation. The application implements it over its window; tests use an
/// in-memory one. The Screen borrows it: it must outlive the Screen's frame
/// thread.
class TESSARY_API IDeviceContext {
public:
    virtual ~IDeviceContext() = default;

    /// One presentation. For every row y with dirty.top <= y < dirty.bottom and
    /// column x with dirty.left <= x < dirty.right (window coordinates), window
    /// pixel (x, y) receives bytes 0-2 (blue, green, red) of the 32-bit pixel at
    /// row y - bandTop, column x of `bandRows`, whose rows lie `bandPitch` bytes
    /// apart; the fourth byte is ignored. Called from any thread (a render
    /// worker or the frame thread), by one thread at a time unless
    /// allowsConcurrentPresentation() is true.
    ///
    /// It may throw. The frame then counts as failed: the Screen reports the
    /// error (Screen::getLastFailure()) and its next pass draws and presents
    /// every dirty rectangle of that frame again, those already presented
    /// included, so a window that recovers shows the right picture without
    /// being invalidated. A throw from a presentation the program makes
    /// itself (Screen::presentBand) reaches the program.
    virtual void present(const uint8_t* bandRows, int32_t bandPitch, const Rect& dirty, int32_t bandTop) = 0;

    /// True when present() may run on several threads at once for
    /// rectangles that share no row: the render workers then present the
    /// bands of a frame side by side. False unless overridden: the Screen
    /// presents one band at a time.
    virtual bool allowsConcurrentPresentation() const { return false; }

    /// A frame is whole: every band the Screen composed for it has been
    /// presented (each of its present() calls has returned), so the picture
    /// is now the frame's. Called on the frame thread once per composed frame,
    /// before any band of the next frame is presented, and never while a
    /// present() runs. Presentations made outside a frame (through
    /// Screen::presentBand) belong to the next frame that completes. Not called
    /// after the Screen is gone, nor for the frame being drawn when a frame
    /// callback destroys the Screen. Does nothing unless overridden: device
    /// contexts that show each presentation as it lands need no frame ends.
    virtual void frameCompleted() {}

protected:
    IDeviceContext() = default;
    ///@{
    /// Copying is for derived classes only.
    IDeviceContext(const IDeviceContext&) = default;
    IDeviceContext& operator=(const IDeviceContext&) = default;
    ///@}
};

}  // namespace tessary
