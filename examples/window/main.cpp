// A Screen in an SDL window: a square glides across a dark background until
// the window is closed (or, given a number, for that many seconds).

#include <tessary/sdl/SdlDeviceContext.h>
#include <tessary/tessary.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace tessary;

int main(int argc, char** argv) {
    const uint32_t seconds = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 0;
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
        screen.createFillRectSprite(1, Rect{0, 0, dc.getWidth(), dc.getHeight()}, 0, Color::rgb(20, 24, 40))->show();
        auto square = screen.createFillRectSprite(2, Rect{0, 200, 80, 280}, 1, Color::rgba(255, 170, 40, 200));
        square->show();

        // At most 60 frames a second, whatever the machine could compose.
        screen.setFrameRateLimit(60);
        // Frame callbacks run on the frame thread with the frame lock held:
        // the place to move sprites. A setter marks what it changes itself.
        // Motion follows the pass's time, so the square keeps its speed at any
        // frame rate.
        const uint64_t start = getMicrosecondTime();
        screen.addFrameCallback([square, start](Screen& s, const FrameInfo& frame) {
            const double t = static_cast<double>(frame.time - start) / 1e6;
            square->setPosition(static_cast<int32_t>((s.getWidth() - 80) * (0.5 + 0.5 * std::sin(t))), 200);
            return FrameResult::Continue;
        });
        screen.invalidateAll();
        screen.start();

        // The main thread waits for events and pushes what the workers drew.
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
    return 0;
}
