#pragma once
// Tessary::sdl: a Screen shown through an SDL_Renderer, scaled to the window
// and, when asked, in step with the display. The render workers present bands
// into a picture of this object's; the main thread uploads what completed
// frames changed into a streaming texture (SDL_UpdateTexture) and shows it
// with SDL_RenderPresent. The whole loop:
//
//     SDL_Window* window = SDL_CreateWindow("Sprites", x, y, 960, 720, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
//     tessary::SdlRendererDeviceContext dc(window, 320, 240);  // pixel art, scaled 3x
//     SDL_ShowWindow(window);  // after: SDL may remake the window for its renderer
//     tessary::Screen screen(dc, dc.getWidth(), dc.getHeight());
//     ... sprites, a frame callback that moves them, screen.start() ...
//     for (SDL_Event event; running;) {
//         if (SDL_WaitEventTimeout(&event, 10) && event.type == SDL_QUIT) running = false;
//         if (!dc.flush()) dc.repaint();
//     }
//     screen.stop();  // before dc goes, and dc before the window
//
// What a flush shows: as SdlDeviceContext's, the last frame the Screen
// completed, whole, and nothing of a frame it is still presenting: the
// texture only ever receives whole frames. With vsync the display paces the
// main thread: a flush that presents waits for the display's next refresh,
// and frames completed meanwhile are skipped, never mixed.
//
// Scaling: the picture keeps its aspect, centred with black borders; with
// integer scaling (the default, for pixel art) only by whole multiples, each
// picture pixel a square of screen pixels. The window may change size: the
// next flush scales to the new size.
//
// Any thread may present, one at a time (it keeps allowsConcurrentPresentation
// false); every other operation, construction and destruction belong to the
// main thread, as SDL's video calls do.

#include <SDL_render.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <tessary/pixel/Geometry.h>
#include <tessary/platform/IDeviceContext.h>

namespace tessary {

class WholeFrames;

/// A streaming texture of an SDL_Renderer as the device context of a Screen,
/// showing whole frames scaled to the window (see the top of this file).
class SdlRendererDeviceContext final : public IDeviceContext {
public:
    /// How the picture reaches the display.
    struct Options {
        /// Presents in step with the display's refresh (SDL_RENDERER_PRESENTVSYNC),
        /// where the renderer can.
        bool vsync = true;
        /// Scales by whole multiples only; otherwise by any factor that fits.
        bool integerScale = true;
        /// The type of the events that wake the main thread, from
        /// SDL_RegisterEvents; 0 registers one of its own.
        uint32_t wakeEventType = 0;
    };

    ///@{
    /// Creates a renderer for `window` and a texture of `width` x `height`
    /// pixels, the picture's size (give the Screen the same), with `options`
    /// or the default ones: vsync, integer scaling, a wake-up event type of
    /// its own. `window` must outlive this object, and this object the Screen
    /// that presents to it. Main thread only. Throws std::invalid_argument for
    /// a size below 1 and SdlError when SDL cannot make the renderer or the
    /// texture.
    SdlRendererDeviceContext(SDL_Window* window, int32_t width, int32_t height);
    SdlRendererDeviceContext(SDL_Window* window, int32_t width, int32_t height, const Options& options);
    ///@}
    /// Main thread: destroys the texture and the renderer.
    ~SdlRendererDeviceContext() override;
    SdlRendererDeviceContext(const SdlRendererDeviceContext&) = delete;
    SdlRendererDeviceContext& operator=(const SdlRendererDeviceContext&) = delete;

    /// Into the drawing picture: shown once the frame it belongs to is complete.
    void present(const uint8_t* bandRows, int32_t bandPitch, const Rect& dirty, int32_t bandTop) override;
    /// Makes the frame the next flush's, and wakes the main thread.
    void frameCompleted() override;

    /// Main thread: when a frame completed since the last flush, or repaint()
    /// asked for it, uploads what changed, draws the picture scaled to the
    /// window and presents it (with vsync, after the display's next refresh);
    /// otherwise does nothing. False when SDL refused; repaint() then.
    bool flush();
    /// Main thread: the next flush uploads all of the last completed frame and
    /// presents it, new frame or not: after an exposure, or when SDL reports
    /// that the renderer lost its textures (SDL_RENDER_TARGETS_RESET).
    void repaint();
    /// Main thread: a flush would present something.
    bool hasPending() const;

    /// Main thread: the rectangles the last flush uploaded, in picture pixels.
    const std::vector<Rect>& getFlushedRects() const { return flushed_; }
    /// Frames the Screen completed so far. Any thread.
    uint64_t getCompletedFrameCount() const;
    /// Flushes that showed a newly completed frame. Any thread.
    uint64_t getShownFrameCount() const { return shownFrames_.load(std::memory_order_relaxed); }
    /// Whether the renderer presents in step with the display.
    bool isVsynced() const { return vsynced_; }

    ///@{
    /// The picture's size in pixels: the size to give the Screen.
    int32_t getWidth() const { return width_; }
    int32_t getHeight() const { return height_; }
    ///@}
    /// The type of the events that wake the main thread; they need no handling
    /// beyond the flush that follows.
    uint32_t getWakeEventType() const { return wakeEventType_; }

private:
    struct RendererDeleter {
        void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
    };
    struct TextureDeleter {
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    };

    void upload(const uint8_t* pixels, int32_t pitch, const Rect& area);

    const int32_t width_;
    const int32_t height_;
    const uint32_t wakeEventType_;
    // Declared before the texture, which must go first.
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
    bool vsynced_ = false;
    // The main thread's.
    bool repaint_ = true;  // the texture starts undefined: the first flush fills it
    bool uploadFailed_ = false;
    std::vector<Rect> flushed_;

    const std::unique_ptr<WholeFrames> frames_;
    std::atomic<bool> wakePending_{false};
    std::atomic<uint64_t> shownFrames_{0};
};

}  // namespace tessary
