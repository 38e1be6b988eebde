// A Screen in an SDL window: a square glides across a dark background while
// a ring from a sprite sheet turns and crosses the window, until the window is
// closed (or, given a number, for that many seconds).

//! [window]
#include <tessary/sdl/SdlDeviceContext.h>
#include <tessary/tessary.h>

#include <SDL.h>
//! [window]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace tessary;

namespace {

constexpr int32_t kFrameSize = 32;
constexpr int32_t kFrames = 8;

//! [sheet]
// A sprite sheet: eight frames of a ring side by side, its bright arc a
// little further round in each. A program would load one with
// loadImageFile("sheet.png"); this one draws it, so that it needs no file.
std::shared_ptr<Image> makeSheet() {
    auto sheet = std::make_shared<Image>(kFrames * kFrameSize, kFrameSize, PixelFormat::Bgra32);
    ImageWriteLock pixels(*sheet);
    for (int32_t y = 0; y < kFrameSize; ++y) {
        uint8_t* row = pixels.pixels() + y * sheet->getPitch();
        for (int32_t x = 0; x < kFrames * kFrameSize; ++x) {
            const int32_t frame = x / kFrameSize;
            const double dx = x % kFrameSize + 0.5 - kFrameSize / 2.0, dy = y + 0.5 - kFrameSize / 2.0;
            const double ring = 1.0 - std::fabs(std::sqrt(dx * dx + dy * dy) - 11.0) / 3.0;
            const double turn = std::fmod(std::atan2(dy, dx) / 6.2831853 + 1.0 - frame / double(kFrames), 1.0);
            uint8_t* pixel = row + x * 4;  // blue, green, red, alpha
            pixel[0] = static_cast<uint8_t>(80 + 175 * turn);
            pixel[1] = static_cast<uint8_t>(200 * turn);
            pixel[2] = 255;
            pixel[3] = static_cast<uint8_t>(ring <= 0 ? 0 : 255 * ring);
        }
    }
    return sheet;
}

// Frame `frame` of the sheet.
Rect frameRect(int32_t frame) { return Rect{frame * kFrameSize, 0, (frame + 1) * kFrameSize, kFrameSize}; }
//! [sheet]

}  // namespace

int main(int argc, char** argv) {
    const uint32_t seconds = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 0;
    //! [open]
    // The window surface goes to the display as the rectangles that changed.
    // Where SDL would otherwise put it through a renderer, it uploads the whole
    // surface at every flush, which costs more than the frames themselves.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("Tessary window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    if (window == nullptr) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        return 1;
    }
    {
        SdlDeviceContext dc(window);
        Screen screen(dc, dc.getWidth(), dc.getHeight());
        //! [open]
        //! [sprites]
        screen.createFillRectSprite(1, Rect{0, 0, dc.getWidth(), dc.getHeight()}, 0, Color::rgb(20, 24, 40))->show();
        auto square = screen.createFillRectSprite(2, Rect{0, 200, 80, 280}, 1, Color::rgba(255, 170, 40, 200));
        square->show();
        // One sprite over the whole sheet, drawing one frame of it at a time.
        auto ring = screen.createImageSprite(3, 0, 100, 2, makeSheet(), frameRect(0));
        ring->show();
        //! [sprites]

        //! [animate]
        // At most 60 frames a second, whatever the machine could compose.
        screen.setFrameRateLimit(60);
        // Frame callbacks run on the frame thread with the frame lock held:
        // the place to move sprites. A setter marks what it changes itself.
        // Motion follows the pass's time, so the sprites keep their speed at
        // any frame rate.
        const uint64_t start = getMicrosecondTime();
        screen.addFrameCallback([square, ring, start](Screen& s, const FrameInfo& frame) {
            const double t = static_cast<double>(frame.time - start) / 1e6;
            square->setPosition(static_cast<int32_t>((s.getWidth() - 80) * (0.5 + 0.5 * std::sin(t))), 200);
            // Twelve frames of the sheet a second, and 100 pixels a second across.
            ring->setSourceRect(frameRect(static_cast<int32_t>(t * 12) % kFrames));
            ring->setPosition(static_cast<int32_t>(t * 100) % (s.getWidth() + kFrameSize) - kFrameSize, 100);
            return FrameResult::Continue;
        });
        //! [animate]
        screen.invalidateAll();
        screen.start();

        //! [loop]
        // The main thread waits for events and shows what the workers drew:
        // flush() shows the last whole frame.
        for (bool running = true; running;) {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 10) && event.type == SDL_QUIT) running = false;
            if (!dc.flush()) {  // the window got a new surface: draw it all again
                dc.reacquire();
                screen.invalidateAll();
            }
            if (seconds > 0 && SDL_GetTicks() >= seconds * 1000) running = false;
        }
        screen.stop();
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    //! [loop]
    return 0;
}
