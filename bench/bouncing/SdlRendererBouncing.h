#pragma once
// The bouncing scene as an SDL2 program draws it headless: a software
// renderer (SDL_CreateSoftwareRenderer) over a window-sized XRGB8888
// surface, the picture and the sprite as ARGB8888 textures. Every frame
// clears the target, copies the picture (blend mode none), copies each
// sprite (blend mode blend) and presents, as SDL's sprite test does.

#include <cstdint>
#include <vector>

#include "bench/bouncing/BouncingScene.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace tessary::bench {

class SdlRendererBouncing {
public:
    SdlRendererBouncing(int32_t width, int32_t height, int32_t sprites);
    ~SdlRendererBouncing();
    SdlRendererBouncing(const SdlRendererBouncing&) = delete;
    SdlRendererBouncing& operator=(const SdlRendererBouncing&) = delete;

    // Moves the sprites and draws `frames` frames; returns frames per second
    // of wall time, and sets the processor time per frame in seconds.
    double run(uint64_t frames, double& processorSecondsPerFrame);

private:
    void drawFrame();

    Bouncers bouncers_;
    SDL_Surface* target_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;
    SDL_Texture* sprite_ = nullptr;
};

}  // namespace tessary::bench
