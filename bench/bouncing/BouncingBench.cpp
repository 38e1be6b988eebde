// N sprites of 32 × 32 pixels with alpha, each moving a few pixels per frame
// and bouncing off the edges, over a full-window picture of lines and boxes
// drawn once: SDL2's software renderer into a surface (it clears and redraws
// the whole window every frame) against Tessary's Screen over an in-memory
// window, in both damage modes, with 1 and 2 render workers. Tessary shows
// the picture as an image sprite at the bottom (Bgra32, every alpha 255) and
// moves each sprite in a frame callback with setPosition, which marks the
// sprite's old and new areas itself.
//
// Sizes 640 × 480 and 1920 × 1080, 100 and 1,000 sprites. The contenders
// take turns in rounds, so that a change in the machine's load falls on all
// of them; each turn runs about --seconds of frames (default 0.4), and a
// contender's figure is the median of its rounds' frames per second.
// Options: --rounds=N (default 3), --seconds=X. Google Benchmark's flags are
// ignored.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <tessary/pixel/Image.h>
#include <tessary/screen/Screen.h>
#include <tessary/screen/WorkerCount.h>
#include <tessary/sprite/ImageSprite.h>
#include "bench/ComposedFrameWaiter.h"
#include "bench/bouncing/BouncingScene.h"
#include "bench/bouncing/SdlRendererBouncing.h"
#include "bench/scene/SceneStatistics.h"
#include "platform/MemoryDeviceContext.h"

namespace {

using namespace tessary;
using namespace tessary::bench;

struct Options {
    uint32_t rounds = 3;
    double seconds = 0.4;
    // For a profiler: only the contenders whose "<width>x<height>/<sprites> <name>" starts with this; no table.
    std::string only;
};

Options readOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--rounds=", 0) == 0) {
            options.rounds = static_cast<uint32_t>(std::max(1L, std::strtol(argument.c_str() + 9, nullptr, 10)));
        } else if (argument.rfind("--seconds=", 0) == 0) {
            options.seconds = std::max(0.01, std::strtod(argument.c_str() + 10, nullptr));
        } else if (argument.rfind("--only=", 0) == 0) {
            options.only = argument.substr(7);
        } else if (argument.rfind("--benchmark_", 0) != 0) {
            throw std::invalid_argument("unknown option " + argument);
        }
    }
    return options;
}

std::shared_ptr<Image> makeImage(const std::vector<uint32_t>& words, int32_t width, int32_t height) {
    auto image = std::make_shared<Image>(width, height, PixelFormat::Bgra32);
    ImageWriteLock pixels(*image);
    // ARGB words are B, G, R, A bytes in memory: Bgra32 on a little-endian machine.
    std::memcpy(pixels.pixels(), words.data(), words.size() * 4);
    return image;
}

class TessaryBouncing {
public:
    TessaryBouncing(int32_t width, int32_t height, int32_t sprites, uint32_t workers, DamageMode mode,
                    const std::shared_ptr<Image>& picture, const std::shared_ptr<Image>& sprite)
        : bouncers_(sprites, width, height),
          dc_(width, height, 0, MemoryDeviceContext::Recording::CountOnly),
          screen_(dc_, width, height, fixedWorkers(workers)) {
        screen_.setDamageMode(mode);
        screen_.createImageSprite(0, 0, 0, 0, picture)->show();
        for (int32_t i = 0; i < sprites; ++i) {
            sprites_.push_back(screen_.createImageSprite(i + 1, bouncers_.getX(i), bouncers_.getY(i), 1, sprite));
            sprites_.back()->show();
        }
        screen_.invalidateAll();
        screen_.addFrameCallback([this](Screen& screen) { return update(screen); });
    }
    ~TessaryBouncing() { screen_.stop(); }
    TessaryBouncing(const TessaryBouncing&) = delete;
    TessaryBouncing& operator=(const TessaryBouncing&) = delete;

    // Frames per second over `frames` frames, after two untimed ones; sets
    // the processor time per frame of all threads in seconds.
    double run(uint64_t frames, double& processorSecondsPerFrame) {
        screen_.start();
        frames_.waitForFrames(2);
        const double processorBegin = processorSeconds();
        const std::size_t presentedBefore = dc_.getPresentationCount();
        const uint64_t composedBefore = screen_.getComposedFrameCount();
        const double secondsPerFrame = frames_.timeFrames(frames);
        screen_.stop();
        const uint64_t composed = screen_.getComposedFrameCount() - composedBefore;
        processorSecondsPerFrame =
            (processorSeconds() - processorBegin) / static_cast<double>(std::max<uint64_t>(composed, 1));
        presentsPerFrame_ = static_cast<double>(dc_.getPresentationCount() - presentedBefore) /
                            static_cast<double>(std::max<uint64_t>(composed, 1));
        return 1.0 / secondsPerFrame;
    }
    double getPresentsPerFrame() const { return presentsPerFrame_; }

private:
    bool update(Screen& screen) {
        bouncers_.step();
        for (int32_t i = 0; i < bouncers_.getCount(); ++i) {
            sprites_[static_cast<std::size_t>(i)]->setPosition(bouncers_.getX(i), bouncers_.getY(i));
        }
        frames_.report(screen);
        return false;
    }

    Bouncers bouncers_;
    MemoryDeviceContext dc_;
    Screen screen_;
    std::vector<std::shared_ptr<ImageSprite>> sprites_;
    ComposedFrameWaiter frames_;
    double presentsPerFrame_ = 0;
};

// One of the contenders of a size and sprite count, and its figures.
struct Contender {
    std::string name;
    std::unique_ptr<SdlRendererBouncing> sdl;
    std::unique_ptr<TessaryBouncing> tessary;
    std::vector<double> framesPerSecond;
    std::vector<double> processorMsPerFrame;
    double framesPerTurn = 8;

    double run(uint64_t frames) {
        double processor = 0;
        const double rate = sdl ? sdl->run(frames, processor) : tessary->run(frames, processor);
        processorMsPerFrame.push_back(processor * 1000.0);
        return rate;
    }
};

struct Case {
    int32_t width;
    int32_t height;
    int32_t sprites;
    std::vector<Contender> contenders;  // SDL, then Tessary Band 1, Rectangles 1, Band 2, Rectangles 2
};

Contender namedContender(std::string name) {
    Contender contender;
    contender.name = std::move(name);
    return contender;
}

std::string labelOf(int32_t width, int32_t height, int32_t sprites, const std::string& name) {
    return std::to_string(width) + "x" + std::to_string(height) + "/" + std::to_string(sprites) + " " + name;
}

// Builds the contenders whose label starts with `only` (all for an empty one).
Case makeCase(int32_t width, int32_t height, int32_t sprites, const std::shared_ptr<Image>& sprite,
              const std::string& only) {
    Case c{width, height, sprites, {}};
    const auto wanted = [&](const Contender& contender) {
        return labelOf(width, height, sprites, contender.name).rfind(only, 0) == 0;
    };
    c.contenders.push_back(namedContender("SDL software renderer"));
    if (wanted(c.contenders.back())) {
        c.contenders.back().sdl = std::make_unique<SdlRendererBouncing>(width, height, sprites);
    }
    std::shared_ptr<Image> picture;
    for (const uint32_t workers : {1u, 2u}) {
        for (const DamageMode mode : {DamageMode::Band, DamageMode::Rectangles}) {
            c.contenders.push_back(namedContender(std::string("Tessary ") +
                                                  (mode == DamageMode::Band ? "Band" : "Rectangles") + ", " +
                                                  std::to_string(workers) + (workers == 1 ? " worker" : " workers")));
            if (!wanted(c.contenders.back())) continue;
            if (!picture) picture = makeImage(makeBouncingPicture(width, height), width, height);
            c.contenders.back().tessary =
                std::make_unique<TessaryBouncing>(width, height, sprites, workers, mode, picture, sprite);
        }
    }
    return c;
}

// A row of a table: the case, SDL's median figure, then each Tessary
// contender's and how it compares with SDL's (`against`).
template <class Against>
void printRow(const Case& c, std::vector<double> Contender::*figures, const char* sdlFormat,
              const char* contenderFormat, Against against) {
    const double sdl = median(c.contenders[0].*figures);
    std::printf("%5d x %-4d %8d ", c.width, c.height, c.sprites);
    std::printf(sdlFormat, sdl);
    for (std::size_t k = 1; k < c.contenders.size(); ++k) {
        const double figure = median(c.contenders[k].*figures);
        std::printf(contenderFormat, figure, against(sdl, figure));
    }
}

int runBenchmark(const Options& options) {
    std::printf("bouncing_bench: %u rounds of about %.2f s a turn\n", options.rounds, options.seconds);
    const std::shared_ptr<Image> sprite = makeImage(makeBouncerImage(), kBouncerSize, kBouncerSize);
    std::vector<Case> cases;
    for (const auto& size : {std::pair<int32_t, int32_t>{640, 480}, std::pair<int32_t, int32_t>{1920, 1080}}) {
        for (const int32_t sprites : {100, 1000})
            cases.push_back(makeCase(size.first, size.second, sprites, sprite, options.only));
    }
    const auto runs = [](const Case&, const Contender& contender) { return contender.sdl || contender.tessary; };
    // A first short turn of each sizes its turns to the time asked for.
    for (Case& c : cases) {
        for (Contender& contender : c.contenders) {
            if (!runs(c, contender)) continue;
            contender.framesPerTurn = std::max(16.0, contender.run(16) * options.seconds);
            contender.processorMsPerFrame.clear();
        }
    }
    for (uint32_t round = 0; round < options.rounds; ++round) {
        std::printf("round %u of %u...\n", round + 1, options.rounds);
        std::fflush(stdout);
        for (Case& c : cases) {
            for (Contender& contender : c.contenders) {
                if (!runs(c, contender)) continue;
                contender.framesPerSecond.push_back(contender.run(static_cast<uint64_t>(contender.framesPerTurn)));
            }
        }
    }
    if (!options.only.empty()) {
        for (const Case& c : cases) {
            for (const Contender& contender : c.contenders) {
                if (contender.framesPerSecond.empty()) continue;
                std::printf("%dx%d/%d %s: %.0f frames/s, %.3f ms processor time a frame\n", c.width, c.height,
                            c.sprites, contender.name.c_str(), median(contender.framesPerSecond),
                            median(contender.processorMsPerFrame));
            }
        }
        return 0;
    }

    std::printf("\nFrames per second (median of the rounds), and each against SDL's in the same run:\n");
    std::printf("%-12s %8s %10s", "size", "sprites", "SDL fps");
    for (std::size_t k = 1; k < cases.front().contenders.size(); ++k) {
        std::printf(" %27s", cases.front().contenders[k].name.substr(8).c_str());
    }
    std::printf(" %14s %14s\n", "Rect 2w / 1w", "Band 2w / 1w");
    for (const Case& c : cases) {
        printRow(c, &Contender::framesPerSecond, "%10.0f", " %17.0f (%5.2f x)",
                 [](double sdl, double fps) { return fps / sdl; });
        std::printf(" %14.2f %14.2f\n",
                    median(c.contenders[4].framesPerSecond) / median(c.contenders[2].framesPerSecond),
                    median(c.contenders[3].framesPerSecond) / median(c.contenders[1].framesPerSecond));
    }
    std::printf(
        "\nProcessor time per frame of all threads, ms (median of the rounds), and SDL's against each: less "
        "disturbed by other programs than frames per second\n");
    for (const Case& c : cases) {
        printRow(c, &Contender::processorMsPerFrame, "%10.3f", " %17.3f (%5.2f x)",
                 [](double sdl, double ms) { return sdl / ms; });
        std::printf("\n");
    }
    std::printf("\nPresentations per frame (Tessary, 1 worker): ");
    for (const Case& c : cases) {
        std::printf("%dx%d/%d: Band %.0f, Rectangles %.0f; ", c.width, c.height, c.sprites,
                    c.contenders[1].tessary->getPresentsPerFrame(), c.contenders[2].tessary->getPresentsPerFrame());
    }
    std::printf("\n");
    const auto ratio = [&](std::size_t caseIndex, std::size_t contender) {
        return median(cases[caseIndex].contenders[contender].framesPerSecond) /
               median(cases[caseIndex].contenders[0].framesPerSecond);
    };
    std::printf(
        "targets: Rectangles, 1 worker, >= 3 x SDL at 1920 x 1080 with 100 sprites: %.2f (%s); >= 1.5 x SDL at "
        "640 x 480 with 1,000: %.2f (%s)\n",
        ratio(2, 2), ratio(2, 2) >= 3.0 ? "met" : "missed", ratio(1, 2), ratio(1, 2) >= 1.5 ? "met" : "missed");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return runBenchmark(readOptions(argc, argv));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bouncing_bench: %s\n", error.what());
        return 1;
    }
}
