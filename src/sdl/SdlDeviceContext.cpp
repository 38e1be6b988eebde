/*
 * Shows whole frames on an SDL window surface. Bands from the drawing threads go into a
 * WholeFrames. Each frame end copies the frame's changes to the completed picture and may post a
 * wake event. On the main thread, flush copies the completed picture's changed areas, plus any
 * requested reshows, into the window surface, converting the pixel format if needed. It then
 * pushes those areas to the screen. The wakePending_ flag is shared between frameCompleted, which
 * sets it through wakeMainThread, and flush, which clears it.
 */
#include <tessary/sdl/SdlDeviceContext.h>

#include <algorithm>
#include <cstring>

#include <tessary/sdl/SdlError.h>
#include "sdl/SdlWake.h"
#include "sdl/WholeFrames.h"

namespace tessary {

namespace {

// Band pixels: blue, green, red, unused, one 32-bit word each.
constexpr uint32_t kBandFormat = SDL_PIXELFORMAT_XRGB8888;

SDL_Rect toSdlRect(const Rect& r) { return SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}; }

SDL_Surface* windowSurface(SDL_Window* window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) throw SdlError("SDL_GetWindowSurface");
    return surface;
}

}  // namespace

SdlDeviceContext::SdlDeviceContext(SDL_Window* window) : SdlDeviceContext(window, registerWakeEventType()) {}

// The surface is taken first because the pictures are sized from it. A window without a surface
// makes this throw SdlError before anything is allocated.
SdlDeviceContext::SdlDeviceContext(SDL_Window* window, uint32_t wakeEventType)
    : window_(window), wakeEventType_(wakeEventType) {
    takeSurface();
    frames_ = std::make_unique<WholeFrames>(surface_->w, surface_->h);
}

SdlDeviceContext::~SdlDeviceContext() = default;

void SdlDeviceContext::takeSurface() {
    surface_ = windowSurface(window_);
    // When the window already uses the band layout, copyToSurface copies rows directly. Otherwise
    // it asks SDL to convert them.
    sameLayout_ = surface_->format->format == kBandFormat;
}

// The window's surface is taken again. Both pictures change size only when the size differs,
// keeping the part the two sizes share. The reshow list is replaced, since any earlier areas are
// covered by the whole surface.
void SdlDeviceContext::reacquire() {
    takeSurface();
    if (surface_->w != frames_->getWidth() || surface_->h != frames_->getHeight()) {
        frames_->resize(surface_->w, surface_->h);
    }
    // A new surface starts empty: all of the completed frame goes into it.
    reshow_.assign(1, Rect{0, 0, surface_->w, surface_->h});
}

// Queued areas are copied from the completed picture at the next flush, beside the frame changes.
// They are not counted as changed.
void SdlDeviceContext::reshow(const Rect& area) { reshow_.push_back(area); }

bool SdlDeviceContext::hasPending() const { return !reshow_.empty() || frames_->hasChanges(); }

uint64_t SdlDeviceContext::getCompletedFrameCount() const { return frames_->getCompletedFrameCount(); }

int32_t SdlDeviceContext::getWidth() const { return frames_->getWidth(); }

int32_t SdlDeviceContext::getHeight() const { return frames_->getHeight(); }

void SdlDeviceContext::present(const uint8_t* bandRows, int32_t bandPitch, const Rect& dirty, int32_t bandTop) {
    frames_->present(bandRows, bandPitch, dirty, bandTop);
}

void SdlDeviceContext::frameCompleted() {
    // completeFrame is true only when the completed picture goes from having no unshown changes to
    // having some. Frames that follow before a flush therefore post nothing more.
    if (frames_->completeFrame()) wakeMainThread(wakeEventType_, wakePending_);
}

void SdlDeviceContext::copyToSurface(const uint8_t* pixels, int32_t pitch, const Rect& area) {
    // Areas come clipped to the completed picture, whose size can differ from the surface's.
    // Clipping right and bottom keeps the writes inside the surface.
    const Rect clipped{area.left, area.top, std::min(area.right, surface_->w), std::min(area.bottom, surface_->h)};
    if (!coversPixels(clipped)) return;
    const int32_t width = clipped.right - clipped.left;
    const int32_t height = clipped.bottom - clipped.top;
    const int bytesPerPixel = surface_->format->BytesPerPixel;
    auto* target = static_cast<uint8_t*>(surface_->pixels) +
                   static_cast<std::ptrdiff_t>(clipped.top) * surface_->pitch +
                   static_cast<std::ptrdiff_t>(clipped.left) * bytesPerPixel;
    if (sameLayout_) {
        for (int32_t y = 0; y < height; ++y) {
            // Both layouts use four bytes per pixel, so a width of 10 copies 40 bytes per row.
            std::memcpy(target + static_cast<std::ptrdiff_t>(y) * surface_->pitch,
                        pixels + static_cast<std::ptrdiff_t>(y) * pitch, static_cast<std::size_t>(width) * 4);
        }
        return;
    }
    // Any other window format (a 16-bit display, a surface with alpha): SDL
    // converts. A failure leaves those pixels as they were.
    SDL_ConvertPixels(width, height, kBandFormat, pixels, pitch, surface_->format->format, target, surface_->pitch);
}

bool SdlDeviceContext::flush() {
    wakePending_.store(false, std::memory_order_relaxed);
    // shown_ receives the frame changes first, then the reshow areas. changed counts only the
    // frame changes.
    const std::size_t changed = frames_->showChanges(
        reshow_, [this](const uint8_t* pixels, int32_t pitch, const Rect& area) { copyToSurface(pixels, pitch, area); },
        shown_);
    reshow_.clear();
    // flushed_ keeps only the areas that frames changed, not the reshows.
    flushed_.assign(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(changed));
    // Nothing to show counts as success, and the window is left alone.
    if (shown_.empty()) return true;
    pushed_.clear();
    for (const Rect& r : shown_) {
        const Rect clipped{r.left, r.top, std::min(r.right, surface_->w), std::min(r.bottom, surface_->h)};
        if (coversPixels(clipped)) pushed_.push_back(toSdlRect(clipped));
    }
    // No lock is held: the frame thread completes the next frame meanwhile.
    const int result = SDL_UpdateWindowSurfaceRects(window_, pushed_.data(), static_cast<int>(pushed_.size()));
    // Counts only the flushes that showed a new frame's changes. A reshow alone does not count.
    if (changed > 0) shownFrames_.fetch_add(1, std::memory_order_relaxed);
    // SDL_UpdateWindowSurfaceRects returns 0 on success.
    return result == 0;
}

}  // namespace tessary
