/*
 * Builds the exception message from the failed call's name and SDL_GetError's text.
 */
#include <tessary/sdl/SdlError.h>

#include <SDL.h>

namespace tessary {

SdlError::SdlError(const std::string& failedCall) : std::runtime_error(failedCall + " failed: " + SDL_GetError()) {}

}  // namespace tessary
