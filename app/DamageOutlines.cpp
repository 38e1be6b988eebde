/*
 * Outlines, on the window surface only, the rectangles each flush showed, and keeps each for
 * kMomentMs. beforeFlush drops outlines whose time is up after asking the device context to reshow
 * their areas, so that flush repaints them. afterFlush adds the rectangles just flushed, redraws
 * every live outline and pushes their bounding box in one update.
 */
#include "app/DamageOutlines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <tessary/sdl/SdlDeviceContext.h>

namespace {

constexpr Uint8 kOutlineRed = 255, kOutlineGreen = 0, kOutlineBlue = 255;

SDL_Rect toSdlRect(const tessary::Rect& r) { return SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace

bool DamageOutlines::isRequested() {
    const char* value = std::getenv("TESSARY_SHOW_DAMAGE");
    // Any non-empty value other than "0" turns it on, "no" included.
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

DamageOutlines::DamageOutlines(SDL_Window* window, tessary::SdlDeviceContext& dc) : window_(window), dc_(dc) {}

void DamageOutlines::beforeFlush(uint32_t now) {
    // Unsigned subtraction gives the elapsed time even when the tick counter wraps.
    const auto over = [now](const Outline& outline) { return now - outline.shownAt >= kMomentMs; };
    for (const Outline& outline : outlines_) {
        // Reshow before erasing, while the expired rectangles are still known.
        if (over(outline)) dc_.reshow(outline.rect);
    }
    outlines_.erase(std::remove_if(outlines_.begin(), outlines_.end(), over), outlines_.end());
}

void DamageOutlines::afterFlush(uint32_t now) {
    const std::vector<tessary::Rect>& flushed = dc_.getFlushedRects();
    if (flushed.empty()) return;
    for (const tessary::Rect& rect : flushed) outlines_.push_back(Outline{rect, now});
    // The flush showed the frame over older outlines too: all are drawn
    // again, and pushed as one box, one copy for the display however many.
    tessary::Rect box = outlines_.front().rect;
    for (const Outline& outline : outlines_) {
        draw(outline.rect);
        // The union grows box; {0,0,10,10} and {5,5,20,30} give {0,0,20,30}.
        box = tessary::Rect{std::min(box.left, outline.rect.left), std::min(box.top, outline.rect.top),
                            std::max(box.right, outline.rect.right), std::max(box.bottom, outline.rect.bottom)};
    }
    const SDL_Rect pushed = toSdlRect(box);
    SDL_UpdateWindowSurfaceRects(window_, &pushed, 1);
}

void DamageOutlines::draw(const tessary::Rect& r) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    const Uint32 color = SDL_MapRGB(surface->format, kOutlineRed, kOutlineGreen, kOutlineBlue);
    const int width = r.right - r.left, height = r.bottom - r.top;
    // Right and bottom are exclusive, so the far edges sit at right-1 and bottom-1.
    const SDL_Rect edges[] = {{r.left, r.top, width, 1},
                              {r.left, r.bottom - 1, width, 1},
                              {r.left, r.top, 1, height},
                              {r.right - 1, r.top, 1, height}};
    SDL_FillRects(surface, edges, 4, color);
}
