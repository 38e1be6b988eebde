// Frames per second of a scene like the demo's, the whole window dirty in
// every pass, through the real frame loop (frame thread, render workers,
// presentation) into an in-memory window: with one render worker and with one
// per processor. The ratio benchmark sets the frame loop against plain
// threads that draw the same scene whole with fill and blit and present each
// picture to a window of their own, all of them alternating in the same run,
// and reports ratios: the figures that survive a busy machine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include <tessary/pixel/Blit.h>
#include <tessary/pixel/Fill.h>
#include <tessary/pixel/Image.h>
#include <tessary/screen/Screen.h>
#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/ImageSprite.h>
#include "ComposedFrameWaiter.h"
#include "DemoLayers.h"
#include "platform/MemoryDeviceContext.h"
#include "platform/ProcessorCount.h"

namespace {

using namespace tessary;
using namespace tessary::bench;
using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = kDemoWidth;
constexpr int32_t kHeight = kDemoHeight;

double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Whether a plain thread copies each picture it draws to its window, as the
// frame loop copies every band it draws.
enum class Presenting { No, Yes };

// A plain thread's frame: the layers moved and drawn whole, bottom up, into
// a picture of the window's size, with no drawer, no bands and no hand-off;
// then, when presenting, the whole picture copied to an in-memory window in
// one presentation. Every picture the frame loop shows reaches its window by
// such a copy, so the presenting plain thread is the reference that does the
// same work for the same picture; the one that only draws shows what the copy costs.
class PlainScene {
public:
    PlainScene()
        : layers_(makeDemoLayers()),
          picture_(kWidth, kHeight, PixelFormat::Bgrx32),
          window_(kWidth, kHeight, 0, MemoryDeviceContext::Recording::CountOnly) {}

    void drawFrames(uint32_t frames, Presenting presenting) {
        for (uint32_t f = 0; f < frames; ++f) {
            for (DemoLayer& layer : layers_) {
                if (layer.speed != 0) layer.rect.top = nextFlakeRow(layer.rect.top, layer.speed);
                draw(layer);
            }
            if (presenting == Presenting::Yes) present();
        }
    }

private:
    void draw(const DemoLayer& layer) {
        if (!layer.image) {
            fill(layer.color, nullptr, picture_, layer.mode, layer.rect, layer.opacity);
            return;
        }
        const Rect placed{layer.rect.left, layer.rect.top, layer.rect.left + layer.image->getWidth(),
                          layer.rect.top + layer.image->getHeight()};
        blit(Point{0, 0}, nullptr, *layer.image, picture_, layer.mode, placed, layer.opacity);
    }

    void present() {
        ImageWriteLock pixels(picture_);
        window_.present(pixels.pixels(), picture_.getPitch(), Rect{0, 0, kWidth, kHeight}, 0);
    }

    std::vector<DemoLayer> layers_;
    Image picture_;
    MemoryDeviceContext window_;
};

// A Screen over an in-memory window showing the demo's layers, the flakes
// falling every pass. Every pass invalidates the whole window, so every pass
// composes a full frame.
class FrameLoopRig {
public:
    explicit FrameLoopRig(WorkerCount workers)
        : dc_(kWidth, kHeight, 0, MemoryDeviceContext::Recording::CountOnly),
          screen_(dc_, kWidth, kHeight, std::move(workers)) {
        int32_t id = 0;
        int32_t zOrder = 0;
        for (const DemoLayer& layer : makeDemoLayers()) {
            std::shared_ptr<ISprite> sprite;
            if (layer.image) {
                auto image = screen_.createImageSprite(id++, layer.rect.left, layer.rect.top, zOrder++, layer.image);
                if (layer.speed != 0) flakes_.push_back(Flake{image, layer.speed});
                sprite = image;
            } else {
                sprite = screen_.createFillRectSprite(id++, layer.rect, zOrder++, layer.color);
            }
            show(*sprite, layer.opacity, layer.mode);
        }
        screen_.addFrameCallback([this](Screen& screen) { return update(screen); });
    }

    ~FrameLoopRig() { screen_.stop(); }
    FrameLoopRig(const FrameLoopRig&) = delete;
    FrameLoopRig& operator=(const FrameLoopRig&) = delete;

    void start() {
        screen_.start();
        waitForFrames(2);  // the workers are up and warm
    }
    void stop() { screen_.stop(); }

    // Blocks until `count` more frames have been composed and presented.
    void waitForFrames(uint64_t count) { frames_.waitForFrames(count); }

    // Seconds taken by the next `count` frames, timed on the frame thread.
    double timeFrames(uint64_t count) { return frames_.timeFrames(count) * static_cast<double>(count); }

private:
    struct Flake {
        std::shared_ptr<ImageSprite> sprite;
        int32_t speed;
    };

    static void show(ISprite& sprite, uint8_t opacity, BlendMode mode) {
        sprite.setOpacity(opacity);
        sprite.setBlendMode(mode);
        sprite.show();
    }

    // Runs in every pass, on the frame thread, while the workers draw the
    // frame the pass opened; what it moves shows in the next frame.
    bool update(Screen& screen) {
        for (Flake& flake : flakes_) {
            flake.sprite->setPosition(flake.sprite->getX(), nextFlakeRow(flake.sprite->getY(), flake.speed));
        }
        screen.invalidateAll();
        frames_.report(screen);
        return false;
    }

    MemoryDeviceContext dc_;
    Screen screen_;
    std::vector<Flake> flakes_;
    ComposedFrameWaiter frames_;
};

// Arg 0: one worker per processor; otherwise that many workers.
WorkerCount workersFor(int64_t arg) { return arg == 0 ? onePerProcessor() : fixedWorkers(static_cast<uint32_t>(arg)); }

// Besides the rate, the processor time per frame of all the Screen's threads.
void BM_FullDirtyFrames(benchmark::State& state) {
    FrameLoopRig rig(workersFor(state.range(0)));
    rig.start();
    rig.waitForFrames(1);
    const double processBegin = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) rig.waitForFrames(1);
    const double total = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBegin;
    rig.stop();

    const auto frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["workers"] =
        state.range(0) == 0 ? static_cast<double>(getProcessorCount()) : static_cast<double>(state.range(0));
    state.counters["cpu_ms"] = 1000 * total / frames;
}
BENCHMARK(BM_FullDirtyFrames)->ArgName("workers")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Seconds that `threads` plain threads take to draw `frames` frames each,
// side by side, every thread with a scene, a picture and a window of its own.
double timePlainThreads(std::vector<PlainScene>& scenes, uint32_t frames, Presenting presenting) {
    const auto begin = Clock::now();
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < scenes.size(); ++t) {
        threads.emplace_back([&scene = scenes[t], frames, presenting] { scene.drawFrames(frames, presenting); });
    }
    scenes[0].drawFrames(frames, presenting);
    for (std::thread& thread : threads) thread.join();
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// Seconds each contender of the ratio benchmark took for its turn of one round.
struct RoundTimes {
    double unpresented1;
    double unpresented2;
    double plain1;
    double plain2;
    double loop1;
    double loop2;
    // Processor seconds of the whole process in the one-thread turns.
    double plain1Cpu;
    double loop1Cpu;
};

// The median over the rounds of one ratio, each round's from that round's times.
template <typename Ratio>
double medianRatio(const std::vector<RoundTimes>& rounds, Ratio ratio) {
    std::vector<double> values;
    values.reserve(rounds.size());
    for (const RoundTimes& round : rounds) values.push_back(ratio(round));
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The frame loop against plain threads on the same scene, each contender in
// turn within every round so that all meet the same machine load; each ratio
// is taken within a round, and the median over the rounds is reported, so
// that a round in which the load changed counts for little. The plain
// threads present every picture they draw, as the loop does:
// - keep_1: the frame loop with 1 worker, as a share of one plain thread's rate;
// - gain_2: the frame loop with 2 workers over the frame loop with 1;
// - machine_gain_2: two plain threads over one, the most 2 workers can gain here;
// - efficiency_2: gain_2 / machine_gain_2;
// - keep_1_cpu: keep_1 by processor time instead of time passed, which a
//   busy machine moves less.
// The loop also pauses about 1 ms once 20 ms have passed since its last
// pause (its pacing), which the plain threads never do: some 5% of keep_1
// on a quiet machine, more on a busy one, where the pause ends only once a
// processor is free again; keep_1_cpu does not count it.
// The same ratios with the suffix _unpresented set the loop against plain
// threads that only draw and never copy their pictures anywhere: the loop's
// presentation counts against the loop there.
void BM_FrameLoopRatios(benchmark::State& state) {
    constexpr uint32_t kFramesPerTurn = 40;
    std::vector<PlainScene> onePlain(1);
    std::vector<PlainScene> twoPlain(2);
    FrameLoopRig single(fixedWorkers(1));
    FrameLoopRig pair(fixedWorkers(2));
    std::vector<RoundTimes> rounds;
    for (auto _ : state) {
        RoundTimes round{};
        round.unpresented1 = timePlainThreads(onePlain, kFramesPerTurn, Presenting::No);
        round.unpresented2 = timePlainThreads(twoPlain, kFramesPerTurn, Presenting::No);
        const double plain1CpuBegin = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        round.plain1 = timePlainThreads(onePlain, kFramesPerTurn, Presenting::Yes);
        round.plain1Cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - plain1CpuBegin;
        round.plain2 = timePlainThreads(twoPlain, kFramesPerTurn, Presenting::Yes);
        single.start();
        const double loop1CpuBegin = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        round.loop1 = single.timeFrames(kFramesPerTurn);
        round.loop1Cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - loop1CpuBegin;
        single.stop();
        pair.start();
        round.loop2 = pair.timeFrames(kFramesPerTurn);
        pair.stop();
        rounds.push_back(round);
        state.SetIterationTime(round.unpresented1 + round.unpresented2 + round.plain1 + round.plain2 + round.loop1 +
                               round.loop2);
    }
    const auto frames = static_cast<double>(kFramesPerTurn);
    state.counters["fps_unpresented_1"] =
        medianRatio(rounds, [&](const RoundTimes& r) { return frames / r.unpresented1; });
    state.counters["fps_plain_1"] = medianRatio(rounds, [&](const RoundTimes& r) { return frames / r.plain1; });
    state.counters["fps_loop_1"] = medianRatio(rounds, [&](const RoundTimes& r) { return frames / r.loop1; });
    state.counters["fps_loop_2"] = medianRatio(rounds, [&](const RoundTimes& r) { return frames / r.loop2; });
    state.counters["keep_1"] = medianRatio(rounds, [](const RoundTimes& r) { return r.plain1 / r.loop1; });
    state.counters["keep_1_unpresented"] =
        medianRatio(rounds, [](const RoundTimes& r) { return r.unpresented1 / r.loop1; });
    state.counters["keep_1_cpu"] = medianRatio(rounds, [](const RoundTimes& r) { return r.plain1Cpu / r.loop1Cpu; });
    state.counters["gain_2"] = medianRatio(rounds, [](const RoundTimes& r) { return r.loop1 / r.loop2; });
    // Two plain threads draw twice the frames in the time of their turn.
    state.counters["machine_gain_2"] = medianRatio(rounds, [](const RoundTimes& r) { return 2 * r.plain1 / r.plain2; });
    state.counters["efficiency_2"] =
        medianRatio(rounds, [](const RoundTimes& r) { return (r.loop1 / r.loop2) / (2 * r.plain1 / r.plain2); });
    state.counters["machine_gain_2_unpresented"] =
        medianRatio(rounds, [](const RoundTimes& r) { return 2 * r.unpresented1 / r.unpresented2; });
    state.counters["efficiency_2_unpresented"] = medianRatio(
        rounds, [](const RoundTimes& r) { return (r.loop1 / r.loop2) / (2 * r.unpresented1 / r.unpresented2); });
}
BENCHMARK(BM_FrameLoopRatios)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
