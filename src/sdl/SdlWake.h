#pragma once
// Waking an SDL main thread that waits for events, from the frame thread,
// once per flush at most.

#include <atomic>
#include <cstdint>

namespace tessary {

// A new event type from SDL_RegisterEvents; throws SdlError when SDL has none left.
uint32_t registerWakeEventType();

// Posts one event of `type` unless one is on its way already (`pending`,
// which the main thread clears when it flushes). A full queue posts nothing:
// the main thread's periodic flush finds the frame, and the next one tries again.
void wakeMainThread(uint32_t type, std::atomic<bool>& pending);

}  // namespace tessary
