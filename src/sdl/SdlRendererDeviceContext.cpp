/*
 * Shows whole frames through an SDL renderer. The picture lives in a streaming texture of fixed
 * size, which the renderer scales to the window. Bands and frame ends go to a WholeFrames, and a
 * frame end can post a wake event. On the main thread, flush uploads the completed picture's
 * changed rectangles into the texture. It then clears the window, copies the texture over it and
 * presents. A repaint request makes the next flush upload and present the whole picture even
 * without a new frame.
 */
#include <tessary/sdl/SdlRendererDeviceContext.h>

#include <stdexcept>

#include <tessary/sdl/SdlError.h>
#include "sdl/SdlWake.h"
#include "sdl/WholeFrames.h"

namespace tessary {

namespace {

// Band pixels: blue, green, red, unused, one 32-bit word each.
constexpr uint32_t kBandFormat = SDL_PIXELFORMAT_XRGB8888;

// Returns the width so the size check can run inside the member initializer list.
int32_t checkedWidth(int32_t width, int32_t height) {
    if (width < 1 || height < 1) {
        throw std::invalid_argument("tessary::SdlRendererDeviceContext: the picture needs at least one pixel");
    }
    return width;
}

uint32_t wakeEventTypeFrom(const SdlRendererDeviceContext::Options& options) {
    // Zero means no type was given, so a new one is registered.
    return options.wakeEventType != 0 ? options.wakeEventType : registerWakeEventType();
}

}  // namespace

SdlRendererDeviceContext::SdlRendererDeviceContext(SDL_Window* window, int32_t width, int32_t height)
    : SdlRendererDeviceContext(window, width, height, Options()) {}

SdlRendererDeviceContext::SdlRendererDeviceContext(SDL_Window* window, int32_t width, int32_t height,
                                                   const Options& options)
    : width_(checkedWidth(width, height)),
      height_(height),
      wakeEventType_(wakeEventTypeFrom(options)),
      frames_(std::make_unique<WholeFrames>(width, height)) {
    // Vsync is only requested here; whether the renderer grants it is read back below.
    renderer_.reset(SDL_CreateRenderer(window, -1, options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
    if (!renderer_) throw SdlError("SDL_CreateRenderer");
    SDL_RendererInfo info{};
    // vsynced_ records whether the renderer actually presents with vsync. If the query fails, it
    // is left as it was.
    if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) vsynced_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    // The renderer scales the picture's coordinates to the window's, keeping
    // the aspect with borders, and follows the window's size by itself.
    if (SDL_RenderSetLogicalSize(renderer_.get(), width, height) != 0) throw SdlError("SDL_RenderSetLogicalSize");
    if (SDL_RenderSetIntegerScale(renderer_.get(), options.integerScale ? SDL_TRUE : SDL_FALSE) != 0) {
        throw SdlError("SDL_RenderSetIntegerScale");
    }
    // The texture has the picture's size, so the rectangles from WholeFrames are already texture
    // coordinates.
    texture_.reset(SDL_CreateTexture(renderer_.get(), kBandFormat, SDL_TEXTUREACCESS_STREAMING, width, height));
    if (!texture_) throw SdlError("SDL_CreateTexture");
    // Whole multiples keep pixel art's edges sharp; other factors blend.
    SDL_SetTextureScaleMode(texture_.get(), options.integerScale ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    // The texture's pixels replace what is below them, so the unused fourth byte plays no part.
    SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);
    // The clear colour, seen in the borders left by keeping the aspect.
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, SDL_ALPHA_OPAQUE);
}

SdlRendererDeviceContext::~SdlRendererDeviceContext() = default;

void SdlRendererDeviceContext::present(const uint8_t* bandRows, int32_t bandPitch, const Rect& dirty, int32_t bandTop) {
    frames_->present(bandRows, bandPitch, dirty, bandTop);
}

void SdlRendererDeviceContext::frameCompleted() {
    if (frames_->completeFrame()) wakeMainThread(wakeEventType_, wakePending_);
}

// Takes effect at the next flush, which uploads the whole picture and presents it.
void SdlRendererDeviceContext::repaint() { repaint_ = true; }

bool SdlRendererDeviceContext::hasPending() const { return repaint_ || frames_->hasChanges(); }

uint64_t SdlRendererDeviceContext::getCompletedFrameCount() const { return frames_->getCompletedFrameCount(); }

void SdlRendererDeviceContext::upload(const uint8_t* pixels, int32_t pitch, const Rect& area) {
    const SDL_Rect rect{area.left, area.top, area.right - area.left, area.bottom - area.top};
    // The failure is only remembered: flush still presents and then returns false.
    if (SDL_UpdateTexture(texture_.get(), &rect, pixels, pitch) != 0) uploadFailed_ = true;
}

bool SdlRendererDeviceContext::flush() {
    wakePending_.store(false, std::memory_order_relaxed);
    const bool repaint = repaint_;
    // On repaint the whole picture is uploaded again, beside any frame changes.
    const std::vector<Rect> whole = repaint ? std::vector<Rect>{Rect{0, 0, width_, height_}} : std::vector<Rect>{};
    uploadFailed_ = false;
    const bool newFrame =
        0 < frames_->showChanges(
                whole, [this](const uint8_t* pixels, int32_t pitch, const Rect& area) { upload(pixels, pitch, area); },
                flushed_);
    // With no new frame and no repaint request, nothing is presented and the flush succeeds.
    if (!newFrame && !repaint) return true;
    repaint_ = false;
    // Outside every lock: with vsync SDL_RenderPresent waits for the display,
    // while the frame thread goes on completing frames.
    const bool drawn =
        SDL_RenderClear(renderer_.get()) == 0 && SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr) == 0;
    SDL_RenderPresent(renderer_.get());
    if (newFrame) shownFrames_.fetch_add(1, std::memory_order_relaxed);
    // For example, a clean present after one failed upload returns false.
    return drawn && !uploadFailed_;
}

}  // namespace tessary
