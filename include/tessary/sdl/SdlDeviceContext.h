#pragma once
// Tessary::sdl: a Screen shown in an SDL2 window of the program's own. The
// render workers present bands straight into the window surface; the main
// thread pushes what changed to the display with flush(). The whole loop:
//
//     SDL_Window* window = SDL_CreateWindow("Sprites", x, y, 640, 480, 0);
//     tessary::SdlDeviceContext dc(window);
//     tessary::Screen screen(dc, dc.getWidth(), dc.getHeight());
//     ... sprites, a frame callback that moves them, screen.start() ...
//     for (SDL_Event event; running;) {
//         if (SDL_WaitEventTimeout(&event, 10) && event.type == SDL_QUIT) running = false;
//         if (!dc.flush()) { dc.reacquire(); screen.invalidateAll(); }
//     }
//     screen.stop();  // before dc and the window go
//
// Any thread may present, one at a time (it keeps allowsConcurrentPresentation false); only the
// main thread may flush or reacquire, as SDL's video calls belong to it. Each
// presentation records its rectangle and, when the main thread has not been
// woken since its last flush, posts one event of the wake-up type to SDL's
// queue, so a main thread waiting for events flushes soon after the first
// band of a frame lands. examples/window is a complete program.

#include <SDL.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include <tessary/platform/IDeviceContext.h>

namespace tessary {

/// The window surface of an SDL window as the device context of a Screen
/// (see the top of this file for the main loop that goes with it).
class SdlDeviceContext final : public IDeviceContext {
public:
    /// Takes the window surface of `window`, which must outlive this object
    /// (and this object the Screen that presents to it). `wakeEventType` is a
    /// type from SDL_RegisterEvents. Main thread only. Throws SdlError when the
    /// window has no surface.
    SdlDeviceContext(SDL_Window* window, uint32_t wakeEventType);
    /// The same with a wake-up event type of its own, from SDL_RegisterEvents;
    /// throws SdlError when SDL has no event type left.
    explicit SdlDeviceContext(SDL_Window* window);
    SdlDeviceContext(const SdlDeviceContext&) = delete;
    SdlDeviceContext& operator=(const SdlDeviceContext&) = delete;

    /// Rectangles of the same band (same bandTop) presented between two
    /// flushes are pushed as their union, so frames that follow each other
    /// faster than the main thread flushes cost the display one copy per band.
    void present(const uint8_t* bandRows, int32_t bandPitch, const Rect& dirty, int32_t bandTop) override;

    /// Main thread: shows every rectangle presented since the last flush. False
    /// when SDL refused, which it does once the window surface is no longer
    /// valid (after a size change); reacquire() then, and repaint.
    bool flush();
    /// Main thread: takes the window surface anew, for instance after a size change.
    void reacquire();
    /// Something was presented since the last flush.
    bool hasPending() const;

    ///@{
    /// The window surface's size in pixels: the size to give the Screen.
    int32_t getWidth() const;
    int32_t getHeight() const;
    ///@}
    /// The type of the events that wake the main thread; they need no handling
    /// beyond the flush that follows.
    uint32_t getWakeEventType() const { return wakeEventType_; }

private:
    // Beyond this many bands with something to show, all is merged into one
    // bounding box: a few clean pixels more, and a bound on one flush.
    static constexpr std::size_t kMaxPendingRects = 256;

    void takeSurface();
    void copyRows(const uint8_t* bandRows, int32_t bandPitch, const Rect& area, int32_t bandTop);
    void record(const Rect& area, int32_t bandTop);
    void forgetPending();

    SDL_Window* const window_;
    const uint32_t wakeEventType_;

    // Guards the surface pixels and everything below: workers write the
    // pixels under it, and the main thread holds it while SDL reads them.
    mutable std::mutex lock_;
    SDL_Surface* surface_ = nullptr;
    bool sameLayout_ = false;  // the surface stores pixels as the bands do
    std::vector<SDL_Rect> pending_;
    std::vector<int32_t> pendingBandTops_;  // the bandTop of each pending_ entry; -1 once merged
    bool wakePending_ = false;
};

}  // namespace tessary
