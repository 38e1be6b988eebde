/*
 * Keeps the pointer position in the window's client coordinates, readable from any thread. The
 * constructor takes the X11 display and window from SDL when the build has X11 support and the
 * window runs on X11. refresh() then asks XQueryPointer, or else uses SDL's global mouse state,
 * and stores the result in one atomic word that getPosition() unpacks. refresh() runs on the main
 * thread, and a failed X11 query keeps the last stored position.
 */
#include "app/sdl/SdlCursor.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace tessary {

namespace {

// x goes in the high 32 bits and y in the low 32. The uint32_t casts keep the bits of negative
// coordinates: x = -1 packs as 0xFFFFFFFF in the high word, and unpack turns it back into -1.
uint64_t pack(Point p) { return uint64_t{static_cast<uint32_t>(p.x)} << 32 | uint64_t{static_cast<uint32_t>(p.y)}; }

Point unpack(uint64_t packed) {
    return Point{static_cast<int32_t>(static_cast<uint32_t>(packed >> 32)),
                 static_cast<int32_t>(static_cast<uint32_t>(packed))};
}

}  // namespace

SdlCursor::SdlCursor(SDL_Window* window) : window_(window) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(TESSARY_HAVE_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Only an X11 subsystem fills in the handles; on any other subsystem x11Display_ stays null
    // and refresh() falls back to queryGlobal().
    if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        x11Display_ = info.info.x11.display;
        x11Window_ = info.info.x11.window;
    }
#endif
    // Until this first refresh succeeds, packed_ holds 0, which reads as (0, 0).
    refresh();
}

bool SdlCursor::queryX11([[maybe_unused]] Point& position) const {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(TESSARY_HAVE_X11)
    // SDL's own connection, used here on the main thread as SDL uses it.
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    // False when the pointer is on another screen: there is no position
    // relative to this window then.
    if (!XQueryPointer(static_cast<Display*>(x11Display_), x11Window_, &root, &child, &rootX, &rootY, &windowX,
                       &windowY, &buttons)) {
        return false;
    }
    // Relative to x11Window_, so the values are negative or past the client size when the pointer
    // is outside the window.
    position = Point{windowX, windowY};
    return true;
#else
    return false;
#endif
}

Point SdlCursor::queryGlobal() const {
    int globalX = 0, globalY = 0, windowX = 0, windowY = 0;
    SDL_GetGlobalMouseState(&globalX, &globalY);
    SDL_GetWindowPosition(window_, &windowX, &windowY);
    // For example, the pointer at (500, 300) on the desktop with the window at (100, 50) gives
    // (400, 250).
    return Point{globalX - windowX, globalY - windowY};
}

void SdlCursor::refresh() {
    Point position;
    if (x11Display_ != nullptr) {
        // Returns without storing, so readers keep seeing the last position from this screen.
        if (!queryX11(position)) return;
    } else {
        position = queryGlobal();
    }
    // Relaxed order is enough here because the single word carries both coordinates together.
    packed_.store(pack(position), std::memory_order_relaxed);
}

Point SdlCursor::getPosition() const { return unpack(packed_.load(std::memory_order_relaxed)); }

}  // namespace tessary
