/*
 * Registers an SDL event type and posts it to wake the main thread. An atomic flag keeps a second
 * event from being posted while one is pending.
 */
#include "sdl/SdlWake.h"

#include <SDL.h>

#include <tessary/sdl/SdlError.h>

namespace tessary {

uint32_t registerWakeEventType() {
    const uint32_t type = SDL_RegisterEvents(1);
    // SDL_RegisterEvents returns (Uint32)-1 when no types are left.
    if (type == static_cast<uint32_t>(-1)) throw SdlError("SDL_RegisterEvents");
    return type;
}

void wakeMainThread(uint32_t type, std::atomic<bool>& pending) {
    if (pending.exchange(true, std::memory_order_acq_rel)) return;
    SDL_Event event{};
    event.type = type;
    // On a failed push the flag is cleared, so the next completed frame tries again.
    if (SDL_PushEvent(&event) != 1) pending.store(false, std::memory_order_release);
}

}  // namespace tessary
