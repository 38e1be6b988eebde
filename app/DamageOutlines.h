#pragma once
// The demo's damage view, for finding dirty-rectangle faults by eye: with
// TESSARY_SHOW_DAMAGE set (to anything but "0"), every rectangle a flush
// shows is outlined in magenta for a moment, and the window flushes
// kFlushIntervalMs apart so that the eye can follow. The outline goes over what the
// window shows, never into the composed picture: when its moment is over, the
// device context shows that part of the last completed frame again. Main
// thread only.

#include <SDL.h>

#include <cstdint>
#include <vector>

#include <tessary/pixel/Geometry.h>

namespace tessary {
class SdlDeviceContext;
}

class DamageOutlines {
public:
    // How long an outline stays.
    static constexpr uint32_t kMomentMs = 200;
    // Flushes this far apart show a few frames' rectangles per moment.
    static constexpr uint32_t kFlushIntervalMs = 40;

    // True when the environment asks for the damage view.
    static bool isRequested();

    // `window` and `dc` must outlive this object; dc shows into window's surface.
    DamageOutlines(SDL_Window* window, tessary::SdlDeviceContext& dc);

    // Before each flush: outlines whose moment is over are shown away by it.
    void beforeFlush(uint32_t now);
    // After each flush: outlines what it showed, and draws the outlines still
    // on that it painted over.
    void afterFlush(uint32_t now);

private:
    struct Outline {
        tessary::Rect rect;
        uint32_t shownAt;
    };

    void draw(const tessary::Rect& rect);

    SDL_Window* const window_;
    tessary::SdlDeviceContext& dc_;
    std::vector<Outline> outlines_;
};
