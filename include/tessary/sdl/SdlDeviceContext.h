#pragma once
// Tessary::sdl: a Screen shown in an SDL2 window of the program's own. The
// render workers present bands into a picture of this object's; the main
// thread shows what completed frames changed with flush(). The whole loop:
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
// What a flush shows: the last frame the Screen completed, whole, and
// nothing of a frame it is still presenting. Bands land in a drawing picture;
// when the Screen reports a frame complete (frameCompleted), what the frame
// changed is copied to the completed picture, which thus holds one whole
// frame at any time; flush copies from there into the window surface what
// frames completed since the last flush changed, and pushes that to the
// display. The window surface is only touched on the main thread, and only
// ever holds whole frames, so a display that takes all of it rather than the
// rectangles named shows a whole frame too. Frames completed faster than the
// main thread flushes are skipped, never mixed: a flush shows the newest.
//
// Any thread may present, one at a time (it keeps allowsConcurrentPresentation
// false); only the main thread may flush, reacquire or reshow, as SDL's video
// calls belong to it. The first frame completed after a flush posts one event
// of the wake-up type to SDL's queue, so a main thread waiting for events
// flushes soon after a frame is whole. examples/window is a complete program.
// Where SDL shows a window surface through a renderer of its own (its hint
// SDL_HINT_FRAMEBUFFER_ACCELERATION, on by default on some systems), each
// flush uploads the whole surface; setting the hint to "0" before the window
// is made keeps a flush to the rectangles that changed.
// For a picture scaled to the window, or shown in step with the display, see
// SdlRendererDeviceContext.h.

#include <SDL_video.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <tessary/pixel/Geometry.h>
#include <tessary/platform/IDeviceContext.h>

namespace tessary {

class WholeFrames;

/// The window surface of an SDL window as the device context of a Screen,
/// showing whole frames only (see the top of this file for what a flush
/// shows and for the main loop that goes with it).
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
    ~SdlDeviceContext() override;
    SdlDeviceContext(const SdlDeviceContext&) = delete;
    SdlDeviceContext& operator=(const SdlDeviceContext&) = delete;

    /// Into the drawing picture: shown once the frame it belongs to is complete.
    void present(const uint8_t* bandRows, int32_t bandPitch, const Rect& dirty, int32_t bandTop) override;
    /// Makes the frame the next flush's, and wakes the main thread.
    void frameCompleted() override;

    /// Main thread: shows the last completed frame where frames completed
    /// since the last flush changed it (and what reshow asked for). False when
    /// SDL refused, which it does once the window surface is no longer valid
    /// (after a size change); reacquire() then.
    bool flush();
    /// Main thread: takes the window surface anew, for instance after a size
    /// change, and shows all of the last completed frame in it with the next
    /// flush. The picture takes the new size, keeping what both share; a
    /// Screen of the old size goes on presenting, clipped.
    void reacquire();
    /// Main thread: the next flush shows `area` of the last completed frame
    /// again, over whatever the program drew into the window surface there
    /// (a debugging overlay, say) since.
    void reshow(const Rect& area);
    /// Main thread: a completed frame, or something reshow asked for, waits for a flush.
    bool hasPending() const;

    /// Main thread: the rectangles of completed frames that the last flush
    /// showed, clipped to the window (not those reshow asked for).
    const std::vector<Rect>& getFlushedRects() const { return flushed_; }
    /// Frames the Screen completed so far. Any thread.
    uint64_t getCompletedFrameCount() const;
    /// Flushes that showed a newly completed frame. Any thread.
    uint64_t getShownFrameCount() const { return shownFrames_.load(std::memory_order_relaxed); }

    ///@{
    /// The window surface's size in pixels: the size to give the Screen.
    int32_t getWidth() const;
    int32_t getHeight() const;
    ///@}
    /// The type of the events that wake the main thread; they need no handling
    /// beyond the flush that follows.
    uint32_t getWakeEventType() const { return wakeEventType_; }

private:
    void takeSurface();
    void copyToSurface(const uint8_t* pixels, int32_t pitch, const Rect& area);

    SDL_Window* const window_;
    const uint32_t wakeEventType_;
    // The main thread's: the window surface and what goes with it.
    SDL_Surface* surface_ = nullptr;
    bool sameLayout_ = false;  // the surface stores pixels as the bands do
    std::vector<Rect> reshow_;
    std::vector<Rect> shown_;    // by the last flush: the frames' first
    std::vector<Rect> flushed_;  // the frames' part of it
    std::vector<SDL_Rect> pushed_;

    std::unique_ptr<WholeFrames> frames_;
    // Set when a wake-up event is on its way, cleared by flush.
    std::atomic<bool> wakePending_{false};
    std::atomic<uint64_t> shownFrames_{0};
};

}  // namespace tessary
