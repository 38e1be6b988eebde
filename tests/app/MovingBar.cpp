// A white bar 40 pixels wide that moves one column to the right in every
// frame, over black, in a window of its own named "Moving bar": every row of a
// whole frame is the same, so a screenshot whose rows differ shows parts of
// two frames. The end-to-end test takes screenshots of it.
//
//     tessary-moving-bar [--workers N] [--bars N] [--renderer] [--no-vsync]
//
// --workers sets the render-worker count (one per processor otherwise);
// --bars N adds N narrow translucent bars that move with it, for frames that
// take long to compose;
// --renderer shows the picture through SDL's renderer, synchronised with the
// display unless --no-vsync, instead of the window surface. Runs until the
// window is closed. On standard output, when it ends: frames composed, frames
// completed, flushes that showed one.

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <tessary/screen/Screen.h>
#include <tessary/sdl/SdlDeviceContext.h>
#include <tessary/sdl/SdlRendererDeviceContext.h>
#include <tessary/sprite/FillRectSprite.h>

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kBarWidth = 40;

struct Options {
    tessary::WorkerCount workers = tessary::onePerProcessor();
    bool renderer = false;
    bool vsync = true;
    int32_t extraBars = 0;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc) {
            options.workers = tessary::fixedWorkers(static_cast<uint32_t>(std::atoi(argv[++i])));
        } else if (std::strcmp(argv[i], "--renderer") == 0) {
            options.renderer = true;
        } else if (std::strcmp(argv[i], "--bars") == 0 && i + 1 < argc) {
            options.extraBars = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--no-vsync") == 0) {
            options.vsync = false;
        } else {
            return false;
        }
    }
    return true;
}

// What the two device contexts do differently when a flush fails.
void recover(tessary::SdlDeviceContext& dc, tessary::Screen& screen) {
    dc.reacquire();
    screen.invalidateAll();
}

void recover(tessary::SdlRendererDeviceContext& dc, tessary::Screen&) { dc.repaint(); }

template <typename DeviceContext>
void run(SDL_Window* window, DeviceContext& dc, const Options& options) {
    // Shown only now: SDL may make a new window for a renderer, and one that
    // was shown before would vanish under whoever looks at it.
    SDL_ShowWindow(window);
    tessary::Screen screen(dc, dc.getWidth(), dc.getHeight(), options.workers);
    auto bar = screen.createFillRectSprite(1, tessary::Rect{0, 0, kBarWidth, dc.getHeight()}, 1,
                                           tessary::Color::rgb(255, 255, 255));
    bar->invalidate();
    bar->show();
    // Narrow translucent bars under it, all moving too: every frame is all
    // dirty, and slow to compose, yet still the same in every row.
    std::vector<std::shared_ptr<tessary::FillRectSprite>> bars{bar};
    for (int32_t i = 0; i < options.extraBars; ++i) {
        const int32_t x = static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % dc.getWidth());
        const auto shade = static_cast<uint8_t>(i * 37);
        auto extra =
            screen.createFillRectSprite(i + 2, tessary::Rect{x, 0, x + 4, dc.getHeight()}, 0,
                                        tessary::Color::rgba(shade, static_cast<uint8_t>(255 - shade), 96, 128));
        extra->invalidate();
        extra->show();
        bars.push_back(extra);
    }
    screen.addFrameCallback([bars](tessary::Screen& s) {
        for (const auto& moving : bars) {
            moving->invalidate();
            moving->setPosition((moving->getX() + 1) % s.getWidth(), 0);
            moving->invalidate();
        }
        return false;
    });
    screen.start();
    for (bool running = true; running;) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 2) != 0) {
            do {
                if (event.type == SDL_QUIT) running = false;
            } while (SDL_PollEvent(&event) != 0);
        }
        if (!dc.flush()) recover(dc, screen);
    }
    screen.stop();
    std::printf("composed %llu completed %llu shown %llu\n",
                static_cast<unsigned long long>(screen.getComposedFrameCount()),
                static_cast<unsigned long long>(dc.getCompletedFrameCount()),
                static_cast<unsigned long long>(dc.getShownFrameCount()));
}

void run(SDL_Window* window, const Options& options) {
    if (options.renderer) {
        tessary::SdlRendererDeviceContext::Options rendering;
        rendering.vsync = options.vsync;
        tessary::SdlRendererDeviceContext dc(window, kWidth, kHeight, rendering);
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(SDL_GetRenderer(window), &info);
        std::printf("renderer %s%s\n", info.name, dc.isVsynced() ? " vsync" : "");
        run(window, dc, options);
    } else {
        tessary::SdlDeviceContext dc(window);
        run(window, dc, options);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: tessary-moving-bar [--workers N] [--bars N] [--renderer] [--no-vsync]\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "tessary-moving-bar: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Moving bar", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                                          kHeight, SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        std::fprintf(stderr, "tessary-moving-bar: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    int code = 0;
    try {
        run(window, options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessary-moving-bar: %s\n", error.what());
        code = 1;
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return code;
}
