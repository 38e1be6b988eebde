// How the cost of a frame grows with the number of sprites: 10,000, 100,000
// and 1,000,000 small images (8 × 8, half Normal at opacity 160, half Add at
// 96) over a white background on a 1920 × 1080 target (270 bands of 4 rows).
//
// Drawer only: composed by the drawer on one thread into one reused band
// image, as a render worker does, in two kinds of pass: every band dirty
// (every sprite is drawn), and 10 sprites moved a pixel each (a few dozen
// small dirty rectangles). The drawer keeps its commands from frame to
// frame, so the second should cost what the moved sprites uncover, not what
// stands still. Before timing, each scene's frame is also drawn by the
// drawer's earlier loop, which tests every command against every dirty band,
// and the bytes must agree.
//
// Through the Screen: the same scenes built with the Screen's factories over
// an in-memory window, with 1 render worker, a frame callback moving 10
// sprites each pass; the rate of composed frames the frame loop keeps up.
//
// Every benchmark runs in both damage modes: one bounding rectangle per band
// (Band) and a few disjoint rectangles per band (Rectangles). The check
// draws each of a band's rectangles with itself as the clip.
//
// Counters: the processor time of a pass (the moves and the frame) and its
// rate, the share of beginFrame (taking the changed commands and moving them
// in the band index, timed in every 16th pass only: the thread clock is a
// system call), the sprite draws a frame needs and the time per draw, and
// the memory the scene took per sprite (sprites, manager, drawer and the
// benchmark's own list of the sprites, 16 bytes each, as heap in use). For
// the Screen: frames per second of wall time and the processor time of all
// the process's threads per frame.
// The summary after the table sets 100,000 sprites against 10,000, gives the
// 1,000,000-sprite figures, and sets the draws of the checked ten-moving
// frame against those it would need if each moved sprite's area were redrawn
// on its own rather than within one bounding rectangle per band.

#include <benchmark/benchmark.h>
#include <time.h>

#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <tessary/pixel/Blit.h>
#include <tessary/pixel/Fill.h>
#include <tessary/pixel/Image.h>
#include <tessary/pixel/MemoryHelper.h>
#include <tessary/screen/Screen.h>
#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/ImageSprite.h>
#include <tessary/sprite/SpriteDrawer.h>
#include <tessary/sprite/SpriteManager.h>
#include "ComposedFrameWaiter.h"
#include "platform/MemoryDeviceContext.h"
#include "tests/sprite/SpriteTestSupport.h"

namespace {

using namespace tessary;
using tessary::bench::ComposedFrameWaiter;
using tessary::testing::drawEveryCommand;
using Nanoseconds = std::chrono::nanoseconds;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int32_t kSpriteSize = 8;
constexpr int32_t kMovingSprites = 10;

Nanoseconds clockTime(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + Nanoseconds(now.tv_nsec);
}

// Processor time of this thread: on a shared machine, wall time would charge
// other programs' turns to whichever part was running.
Nanoseconds threadTime() { return clockTime(CLOCK_THREAD_CPUTIME_ID); }

double toMs(Nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Heap bytes in use: what a scene allocates, whatever the allocator had free
// from the scenes before. Large blocks (a million sprites' commands) are
// mapped on their own, outside the arena, and count too.
double heapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

std::shared_ptr<Image> makeSpriteImage(std::mt19937& random) {
    auto image = std::make_shared<Image>(kSpriteSize, kSpriteSize, PixelFormat::Bgra32);
    ImageWriteLock pixels(*image);
    for (int32_t y = 0; y < kSpriteSize; ++y) {
        uint8_t* row = pixels.pixels() + std::ptrdiff_t(y) * image->getPitch();
        for (int32_t i = 0; i < kSpriteSize * 4; ++i) row[i] = static_cast<uint8_t>(random());
    }
    return image;
}

// The scene's sprites, the same in both rigs: `create(id, x, y, zOrder, image)`
// makes and registers one sprite; it is then given its look and shown.
template <class Create>
std::vector<std::shared_ptr<ImageSprite>> makeScaleSprites(int32_t spriteCount, Create create) {
    std::mt19937 random(2024);
    const std::shared_ptr<Image> images[2] = {makeSpriteImage(random), makeSpriteImage(random)};
    std::uniform_int_distribution<int32_t> x(-kSpriteSize / 2, kWidth - kSpriteSize / 2);
    std::uniform_int_distribution<int32_t> y(-kSpriteSize / 2, kHeight - kSpriteSize / 2);
    std::vector<std::shared_ptr<ImageSprite>> sprites;
    sprites.reserve(std::size_t(spriteCount));
    for (int32_t i = 0; i < spriteCount; ++i) {
        const int32_t left = x(random);
        std::shared_ptr<ImageSprite> sprite = create(i + 1, left, y(random), 1 + i % 7, images[i % 2]);
        sprite->setBlendMode(i % 2 == 0 ? BlendMode::Normal : BlendMode::Add);
        sprite->setOpacity(i % 2 == 0 ? 160 : 96);
        sprite->show();
        sprites.push_back(std::move(sprite));
    }
    return sprites;
}

// Each call steps the next kMovingSprites sprites one pixel, as the demo
// moves a sprite: its old and its new rectangle are invalidated.
class SpriteMover {
public:
    explicit SpriteMover(std::vector<std::shared_ptr<ImageSprite>> sprites) : sprites_(std::move(sprites)) {}

    // With `areas`, also notes each moved sprite's area: the bounding box of
    // its old and its new rectangle.
    void moveFew(std::vector<Rect>* areas = nullptr) {
        for (int32_t k = 0; k < kMovingSprites; ++k) {
            ImageSprite& sprite = *sprites_[next_];
            next_ = (next_ + 1) % sprites_.size();
            const Rect before = sprite.getRect();
            sprite.setPosition(sprite.getX() + (k % 2 == 0 ? 1 : -1), sprite.getY() + 1);
            if (areas != nullptr) {
                const Rect after = sprite.getRect();
                areas->push_back(Rect{std::min(before.left, after.left), std::min(before.top, after.top),
                                      std::max(before.right, after.right), std::max(before.bottom, after.bottom)});
            }
        }
    }

private:
    std::vector<std::shared_ptr<ImageSprite>> sprites_;
    std::size_t next_ = 0;
};

class ScaleScene {
public:
    ScaleScene(int32_t spriteCount, DamageMode mode) : bandImage_(makeBandImage()), referenceImage_(makeBandImage()) {
        drawer_->setDamageMode(mode);
        auto background = std::make_shared<FillRectSprite>(manager_, drawer_, 0, Rect{0, 0, kWidth, kHeight}, 0,
                                                           Color::rgb(255, 255, 255));
        background->show();
        manager_->add(background);
        mover_ = std::make_unique<SpriteMover>(makeScaleSprites(
            spriteCount, [this](int32_t id, int32_t x, int32_t y, int32_t zOrder, std::shared_ptr<Image> image) {
                auto sprite = std::make_shared<ImageSprite>(manager_, drawer_, id, x, y, zOrder, std::move(image));
                manager_->add(sprite);
                return sprite;
            }));
        drawer_->invalidate(Rect{0, 0, kWidth, kHeight});
        compose(Timing::Off);  // sorts the manager once, outside any timing
    }

    SpriteDrawer& getDrawer() { return *drawer_; }

    void invalidateAll() { drawer_->invalidate(Rect{0, 0, kWidth, kHeight}); }
    void moveFew(std::vector<Rect>* areas = nullptr) { mover_->moveFew(areas); }

    enum class Timing { Off, BeginFrame };

    // One frame as a render worker composes it. Returns beginFrame's time
    // when asked to take it.
    Nanoseconds compose(Timing timing) {
        const Nanoseconds begin = timing == Timing::BeginFrame ? threadTime() : Nanoseconds{};
        drawer_->beginFrame();
        const Nanoseconds beginning = timing == Timing::BeginFrame ? threadTime() - begin : Nanoseconds{};
        for (uint32_t band = 0; band < drawer_->getBandCount(); ++band) {
            if (!isEmpty(drawer_->getBandDirtyRect(band))) drawer_->drawBand(band, *bandImage_);
        }
        drawer_->endFrame();
        return beginning;
    }

    // What the frame composeBothAndCompare drew: the draws it made, and the
    // draws it would have needed had each of `areas` been redrawn on its own,
    // band by band, instead of within one bounding rectangle per band.
    struct FrameDraws {
        double made = 0;
        double separately = 0;
    };

    // Band by band, the drawer and the earlier loop must leave the same bytes.
    // Consumes the current dirty state.
    bool composeBothAndCompare(const std::vector<Rect>& areas, FrameDraws& draws) {
        const uint64_t drawsBefore = drawer_->getCommandDrawCount();
        drawer_->beginFrame();
        const std::vector<DrawCommand> commands = drawer_->getCommands();
        draws.separately = static_cast<double>(countSeparateDraws(commands, areas));
        bool same = true;
        const std::size_t bytes = std::size_t(bandImage_->getPitch()) * std::size_t(bandImage_->getHeight());
        for (uint32_t band = 0; band < drawer_->getBandCount() && same; ++band) {
            if (isEmpty(drawer_->getBandDirtyRect(band))) continue;
            std::memset(bandImage_->lock(), 0, bytes);
            std::memset(referenceImage_->lock(), 0, bytes);
            drawer_->drawBand(band, *bandImage_);
            for (uint32_t k = 0; k < drawer_->getBandDirtyRectCount(band); ++k) {
                drawEveryCommand(commands, drawer_->getBandDirtyRect(band, k),
                                 static_cast<int32_t>(band * drawer_->getBandHeight()), *referenceImage_);
            }
            same = std::memcmp(bandImage_->lock(), referenceImage_->lock(), bytes) == 0;
        }
        drawer_->endFrame();
        draws.made = static_cast<double>(drawer_->getCommandDrawCount() - drawsBefore);
        return same;
    }

private:
    static std::shared_ptr<Image> makeBandImage() {
        const uint32_t bandHeight = 32768 / (kWidth * 4);
        const std::size_t pitch = std::size_t(kWidth) * 4;
        return std::make_shared<Image>(kWidth, static_cast<int32_t>(bandHeight), static_cast<int32_t>(pitch),
                                       MemoryHelper::allocate(pitch * bandHeight));
    }

    uint64_t countSeparateDraws(const std::vector<DrawCommand>& commands, const std::vector<Rect>& areas) const {
        const auto bandHeight = static_cast<int32_t>(drawer_->getBandHeight());
        uint64_t draws = 0;
        for (const Rect& area : areas) {
            const int32_t firstBand = std::max(area.top, 0) / bandHeight;
            for (int32_t top = firstBand * bandHeight; top < std::min(area.bottom, kHeight); top += bandHeight) {
                const Rect piece{std::max(area.left, 0), std::max(area.top, top), std::min(area.right, kWidth),
                                 std::min(area.bottom, top + bandHeight)};
                if (!coversPixels(piece)) continue;
                for (const DrawCommand& command : commands) draws += shareAnyPixel(command.rect, piece);
            }
        }
        return draws;
    }

    std::shared_ptr<SpriteManager> manager_ = std::make_shared<SpriteManager>();
    std::shared_ptr<SpriteDrawer> drawer_ =
        std::make_shared<SpriteDrawer>(kWidth, kHeight, 32768 / (kWidth * 4), manager_);
    std::shared_ptr<Image> bandImage_;
    std::shared_ptr<Image> referenceImage_;
    std::unique_ptr<SpriteMover> mover_;
};

enum class FrameKind { Full, MovingFew, ThroughScreen };

void dirtyFrame(ScaleScene& scene, FrameKind kind, std::vector<Rect>* areas = nullptr) {
    if (kind == FrameKind::Full) {
        scene.invalidateAll();
    } else {
        scene.moveFew(areas);
    }
}

struct Figures {
    double frameMs = 0;  // processor time: the one thread's, or through the Screen all threads'
    double draws = 0;
    double bytesPerSprite = 0;
    double beginPct = 0;
    double wallFramesPerS = 0;  // through the Screen
    // The checked frame's draws, and those it would need with each moved
    // sprite's area redrawn on its own.
    ScaleScene::FrameDraws checkedDraws;
};

// Filled as the benchmarks end, for the summary: [mode][kind][sprite count].
std::map<FrameKind, std::map<int64_t, Figures>>& results(DamageMode mode) {
    static std::map<DamageMode, std::map<FrameKind, std::map<int64_t, Figures>>> figures;
    return figures[mode];
}

void BM_Scale(benchmark::State& state, FrameKind kind, DamageMode mode) {
    const auto spriteCount = static_cast<int32_t>(state.range(0));
    const double heapBefore = heapBytesInUse();
    ScaleScene scene(spriteCount, mode);
    const double bytesPerSprite = (heapBytesInUse() - heapBefore) / spriteCount;
    std::vector<Rect> areas;
    ScaleScene::FrameDraws checkedDraws;
    dirtyFrame(scene, kind, &areas);
    if (!scene.composeBothAndCompare(areas, checkedDraws)) {
        state.SkipWithError("the drawer and the earlier loop drew different bytes");
        return;
    }

    // Every 16th pass takes beginFrame's time as well: reading the thread
    // clock is a system call, too dear to make around every small frame.
    constexpr int64_t kBeginSample = 16;
    Nanoseconds beginTime{};
    int64_t beginSamples = 0;
    int64_t pass = 0;
    const uint64_t drawsBefore = scene.getDrawer().getCommandDrawCount();
    const Nanoseconds start = threadTime();
    for (auto _ : state) {
        dirtyFrame(scene, kind);
        const bool sample = ++pass % kBeginSample == 0;
        beginTime += scene.compose(sample ? ScaleScene::Timing::BeginFrame : ScaleScene::Timing::Off);
        beginSamples += sample;
    }
    const Nanoseconds frameTime = threadTime() - start;
    const auto iterations = static_cast<double>(state.iterations());
    Figures figures;
    figures.frameMs = toMs(frameTime) / iterations;
    figures.draws = static_cast<double>(scene.getDrawer().getCommandDrawCount() - drawsBefore) / iterations;
    figures.bytesPerSprite = bytesPerSprite;
    figures.checkedDraws = checkedDraws;
    figures.beginPct =
        beginSamples == 0 ? 0.0 : 100.0 * toMs(beginTime) / static_cast<double>(beginSamples) / figures.frameMs;
    results(mode)[kind][spriteCount] = figures;
    state.counters["frame_ms"] = figures.frameMs;
    state.counters["frames_per_s"] = 1000.0 / figures.frameMs;
    state.counters["begin_pct"] = figures.beginPct;
    state.counters["draws"] = figures.draws;
    state.counters["ns_per_draw"] = 1e6 * figures.frameMs / figures.draws;
    state.counters["bytes_per_sprite"] = bytesPerSprite;
}

// The scene built with the Screen's factories over an in-memory window, one
// render worker, and a frame callback that moves kMovingSprites sprites in
// every pass.
class ScreenScaleRig {
public:
    ScreenScaleRig(int32_t spriteCount, DamageMode mode)
        : dc_(kWidth, kHeight, 0, MemoryDeviceContext::Recording::CountOnly),
          screen_(dc_, kWidth, kHeight, fixedWorkers(1)) {
        screen_.setDamageMode(mode);
        screen_.createFillRectSprite(0, Rect{0, 0, kWidth, kHeight}, 0, Color::rgb(255, 255, 255))->show();
        mover_ = std::make_unique<SpriteMover>(makeScaleSprites(
            spriteCount, [this](int32_t id, int32_t x, int32_t y, int32_t zOrder, std::shared_ptr<Image> image) {
                return screen_.createImageSprite(id, x, y, zOrder, std::move(image));
            }));
        screen_.invalidateAll();
        screen_.addFrameCallback([this](Screen& screen) { return update(screen); });
    }
    ~ScreenScaleRig() { screen_.stop(); }
    ScreenScaleRig(const ScreenScaleRig&) = delete;
    ScreenScaleRig& operator=(const ScreenScaleRig&) = delete;

    void start() {
        screen_.start();
        waitForFrames(2);  // the first, full frame and the worker warm
    }

    // Blocks until `count` more frames have been composed and presented.
    void waitForFrames(uint64_t count) { frames_.waitForFrames(count); }

private:
    // On the frame thread, once a pass.
    bool update(Screen& screen) {
        mover_->moveFew();
        frames_.report(screen);
        return false;
    }

    MemoryDeviceContext dc_;
    Screen screen_;
    std::unique_ptr<SpriteMover> mover_;
    ComposedFrameWaiter frames_;
};

void BM_ScaleScreen(benchmark::State& state, DamageMode mode) {
    constexpr uint64_t kFramesPerIteration = 32;
    const auto spriteCount = static_cast<int32_t>(state.range(0));
    const double heapBefore = heapBytesInUse();
    ScreenScaleRig rig(spriteCount, mode);
    // After the first frames: the drawer builds its index in the first.
    rig.start();
    const double bytesPerSprite = (heapBytesInUse() - heapBefore) / spriteCount;
    const Nanoseconds processStart = clockTime(CLOCK_PROCESS_CPUTIME_ID);
    const Nanoseconds wallStart = clockTime(CLOCK_MONOTONIC);
    for (auto _ : state) rig.waitForFrames(kFramesPerIteration);
    const double frames = static_cast<double>(state.iterations() * kFramesPerIteration);
    Figures figures;
    figures.frameMs = toMs(clockTime(CLOCK_PROCESS_CPUTIME_ID) - processStart) / frames;
    figures.wallFramesPerS = frames / (toMs(clockTime(CLOCK_MONOTONIC) - wallStart) / 1000.0);
    figures.bytesPerSprite = bytesPerSprite;
    results(mode)[FrameKind::ThroughScreen][spriteCount] = figures;
    state.counters["frames_per_s"] = figures.wallFramesPerS;
    state.counters["cpu_ms_per_frame"] = figures.frameMs;
    state.counters["bytes_per_sprite"] = bytesPerSprite;
}

const std::pair<DamageMode, const char*> kModes[] = {{DamageMode::Band, "Band"},
                                                     {DamageMode::Rectangles, "Rectangles"}};

void registerAll() {
    const std::pair<FrameKind, const char*> kinds[] = {{FrameKind::Full, "BM_ScaleFullFrame"},
                                                       {FrameKind::MovingFew, "BM_ScaleTenMoving"}};
    for (const auto& [mode, modeName] : kModes) {
        for (const auto& [kind, name] : kinds) {
            auto* benchmark =
                benchmark::RegisterBenchmark((std::string(name) + "/" + modeName).c_str(), BM_Scale, kind, mode)
                    ->ArgName("sprites")
                    ->Arg(10000)
                    ->Arg(100000)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.5);
            // A million sprites redrawn whole take a tenth of a second a frame;
            // the point of that size is the frame in which few of them move.
            if (kind == FrameKind::MovingFew) benchmark->Arg(1000000);
        }
        benchmark::RegisterBenchmark((std::string("BM_ScaleScreenTenMoving/") + modeName).c_str(), BM_ScaleScreen, mode)
            ->ArgName("sprites")
            ->Arg(10000)
            ->Arg(100000)
            ->Arg(1000000)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.5);
    }
}

void printModeSummary(DamageMode mode, const char* modeName) {
    std::printf("\nDamage mode %s\n", modeName);
    const std::pair<FrameKind, const char*> kinds[] = {{FrameKind::Full, "every band dirty"},
                                                       {FrameKind::MovingFew, "10 sprites moving"}};
    std::printf("\n100,000 sprites against 10,000 (drawer only: processor time of one thread; same run):\n");
    std::printf("  %-20s %12s %12s %16s %18s\n", "frame", "draws x", "frame x", "per draw x", "frame rate x");
    for (const auto& [kind, label] : kinds) {
        const auto& byCount = results(mode)[kind];
        const auto small = byCount.find(10000);
        const auto large = byCount.find(100000);
        if (small == byCount.end() || large == byCount.end()) continue;
        const Figures& a = small->second;
        const Figures& b = large->second;
        std::printf("  %-20s %12.2f %12.2f %16.2f %18.2f\n", label, b.draws / a.draws, b.frameMs / a.frameMs,
                    (b.frameMs / b.draws) / (a.frameMs / a.draws), a.frameMs / b.frameMs);
    }
    const auto& screen = results(mode)[FrameKind::ThroughScreen];
    if (screen.count(10000) != 0 && screen.count(100000) != 0) {
        const Figures& a = screen.at(10000);
        const Figures& b = screen.at(100000);
        std::printf("  %-20s %12s %12.2f %16s %18.2f  (processor time of all threads; %.2f in wall-clock frames/s)\n",
                    "through the Screen", "", b.frameMs / a.frameMs, "", a.frameMs / b.frameMs,
                    b.wallFramesPerS / a.wallFramesPerS);
    }
    const auto& moving = results(mode)[FrameKind::MovingFew];
    std::printf(
        "\nDraws of one frame with 10 sprites moving: in this mode, and with each moved sprite's area redrawn "
        "on its own:\n");
    for (const auto& [count, figures] : moving) {
        std::printf("  %8lld sprites: %8.0f, %8.0f (%.2f x)\n", static_cast<long long>(count),
                    figures.checkedDraws.made, figures.checkedDraws.separately,
                    figures.checkedDraws.made / figures.checkedDraws.separately);
    }
    if (moving.count(10000) != 0 && moving.count(1000000) != 0) {
        const Figures& a = moving.at(10000);
        const Figures& m = moving.at(1000000);
        std::printf(
            "\n1,000,000 sprites, 10 moving, drawer only: %.0f frames/s (%.3f of the rate at 10,000), %.0f draws a "
            "frame (%.1f x), %.0f ns a draw, beginFrame %.1f%%, %.0f bytes per sprite (%.0f at 10,000)\n",
            1000.0 / m.frameMs, a.frameMs / m.frameMs, m.draws, m.draws / a.draws, 1e6 * m.frameMs / m.draws,
            m.beginPct, m.bytesPerSprite, a.bytesPerSprite);
    }
    if (screen.count(10000) != 0 && screen.count(1000000) != 0) {
        const Figures& a = screen.at(10000);
        const Figures& m = screen.at(1000000);
        std::printf(
            "1,000,000 sprites, 10 moving, through the Screen: %.0f frames/s (%.3f of the rate at 10,000), "
            "%.3f ms processor time a frame, %.0f bytes per sprite\n",
            m.wallFramesPerS, m.wallFramesPerS / a.wallFramesPerS, m.frameMs, m.bytesPerSprite);
    }
}

void printSummary() {
    for (const auto& [mode, modeName] : kModes) printModeSummary(mode, modeName);
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
