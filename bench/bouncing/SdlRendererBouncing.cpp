/*
 * Draws the bouncing scene through SDL2's software renderer into an off-screen surface and times
 * it. The constructor makes the target surface, a renderer over it and two static textures, and it
 * frees what it made if a later step throws. The destructor frees them in reverse order. run
 * alternates Bouncers::step and drawFrame, then turns wall and process time into frames per second
 * and CPU seconds per frame.
 */
#include "bench/bouncing/SdlRendererBouncing.h"

#include <SDL.h>

#include <chrono>

#include <stdexcept>
#include <string>
#include "bench/bouncing/BouncingScene.h"

namespace tessary::bench {

namespace {

[[noreturn]] void throwSdlError(const char* call) {
    // The message names both the failing call and SDL's own reason.
    throw std::runtime_error(std::string(call) + " failed: " + SDL_GetError());
}

// Uploads the pixels once into a static texture. The pitch width * 4 matches the tightly packed
// rows that the scene builders return.
SDL_Texture* makeTexture(SDL_Renderer* renderer, const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
                         SDL_BlendMode mode) {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
    if (texture == nullptr) throwSdlError("SDL_CreateTexture");
    if (SDL_UpdateTexture(texture, nullptr, pixels.data(), width * 4) != 0) throwSdlError("SDL_UpdateTexture");
    if (SDL_SetTextureBlendMode(texture, mode) != 0) throwSdlError("SDL_SetTextureBlendMode");
    return texture;
}

}  // namespace

SdlRendererBouncing::SdlRendererBouncing(int32_t width, int32_t height, int32_t sprites)
    : bouncers_(sprites, width, height) {
    // XRGB8888 ignores alpha in the target, as a window surface would.
    target_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_XRGB8888);
    if (target_ == nullptr) throwSdlError("SDL_CreateRGBSurfaceWithFormat");
    renderer_ = SDL_CreateSoftwareRenderer(target_);
    if (renderer_ == nullptr) {
        SDL_FreeSurface(target_);
        throwSdlError("SDL_CreateSoftwareRenderer");
    }
    // picture_ is still null if its own makeTexture throws, hence the check in the catch. The
    // sprite texture comes last, so there is nothing of its own to free.
    try {
        picture_ = makeTexture(renderer_, makeBouncingPicture(width, height), width, height, SDL_BLENDMODE_NONE);
        sprite_ = makeTexture(renderer_, makeBouncerImage(), kBouncerSize, kBouncerSize, SDL_BLENDMODE_BLEND);
    } catch (...) {
        if (picture_ != nullptr) SDL_DestroyTexture(picture_);
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(target_);
        throw;
    }
}

SdlRendererBouncing::~SdlRendererBouncing() {
    SDL_DestroyTexture(sprite_);
    SDL_DestroyTexture(picture_);
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(target_);
}

void SdlRendererBouncing::drawFrame() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // Null rectangles copy the whole picture over the whole target, and its blend mode NONE makes
    // it overwrite.
    SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
    for (int32_t i = 0; i < bouncers_.getCount(); ++i) {
        // Sprites keep their 32 × 32 size, and Bouncers keeps every position inside the target.
        const SDL_Rect place{bouncers_.getX(i), bouncers_.getY(i), kBouncerSize, kBouncerSize};
        SDL_RenderCopy(renderer_, sprite_, nullptr, &place);
    }
    SDL_RenderPresent(renderer_);
}

// frames should be above zero, since both results divide by it or by the time it takes.
double SdlRendererBouncing::run(uint64_t frames, double& processorSecondsPerFrame) {
    const double processorBegin = processorSeconds();
    const auto begin = std::chrono::steady_clock::now();
    for (uint64_t frame = 0; frame < frames; ++frame) {
        bouncers_.step();
        drawFrame();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    // For example, 2 CPU seconds over 1000 frames gives 0.002.
    processorSecondsPerFrame = (processorSeconds() - processorBegin) / static_cast<double>(frames);
    return static_cast<double>(frames) / elapsed.count();
}

}  // namespace tessary::bench
