// One full frame of a scene like the demo's, every band dirty, composed band by
// band on one thread into one reused band image, as a render worker does.
// Besides the time per frame it reports what finding the work costs: the same
// frame with every sprite at opacity 0, where the drawer still walks, places
// and clips every command that reaches a band and the dispatchers reject them
// before touching a pixel; and, for comparison, a walk that tests every
// command against every band, as a drawer without its band index would.
// A second benchmark lets the 900 flakes fall before each frame, as the demo
// does, so that the drawer also takes their changed commands.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <tessary/pixel/Image.h>
#include <tessary/pixel/MemoryHelper.h>
#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/ImageSprite.h>
#include <tessary/sprite/SpriteDrawer.h>
#include <tessary/sprite/SpriteManager.h>
#include "DemoLayers.h"

namespace {

using namespace tessary;
using namespace tessary::bench;

constexpr int32_t kWidth = kDemoWidth;
constexpr int32_t kHeight = kDemoHeight;

struct DemoScene {
    std::shared_ptr<SpriteManager> manager = std::make_shared<SpriteManager>();
    std::shared_ptr<SpriteDrawer> drawer =
        std::make_shared<SpriteDrawer>(kWidth, kHeight, 32768 / (kWidth * 4), manager);

    bool invisibleInk;
    // The 900 flakes and their speeds in rows per frame, as the demo lets them fall.
    std::vector<std::shared_ptr<ImageSprite>> flakes;
    std::vector<int32_t> speeds;

    template <typename Sprite, typename... Args>
    std::shared_ptr<Sprite> add(uint8_t opacity, BlendMode mode, Args&&... args) {
        auto sprite = std::make_shared<Sprite>(manager, drawer, std::forward<Args>(args)...);
        sprite->setOpacity(invisibleInk ? 0 : opacity);
        sprite->setBlendMode(mode);
        sprite->show();
        manager->add(sprite);
        return sprite;
    }

    // Every flake falls by its speed, back to the top below the window.
    void letFlakesFall() {
        for (std::size_t i = 0; i < flakes.size(); ++i) {
            ImageSprite& flake = *flakes[i];
            flake.setPosition(flake.getX(), nextFlakeRow(flake.getY(), speeds[i]));
        }
    }

    // Each layer a sprite, its id and z-order its place from the bottom.
    explicit DemoScene(bool withInvisibleInk) : invisibleInk(withInvisibleInk) {
        int32_t place = 0;
        for (const DemoLayer& layer : makeDemoLayers()) {
            const int32_t id = place++;
            if (!layer.image) {
                add<FillRectSprite>(layer.opacity, layer.mode, id, layer.rect, id, layer.color);
                continue;
            }
            auto sprite =
                add<ImageSprite>(layer.opacity, layer.mode, id, layer.rect.left, layer.rect.top, id, layer.image);
            if (layer.speed == 0) continue;
            flakes.push_back(sprite);
            speeds.push_back(layer.speed);
        }
    }
};

// This thread's processor time: a shared, busy machine preempts the benchmark,
// and wall time would charge those pauses to whichever part was running.
std::chrono::nanoseconds threadTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Every command tested against every band, without drawing: the walk a
// drawer without its band index would make.
int64_t walkEveryCommandPerBand(const SpriteDrawer& drawer) {
    int64_t reached = 0;
    const std::vector<DrawCommand> commands = drawer.getCommands();
    for (uint32_t band = 0; band < drawer.getBandCount(); ++band) {
        const Rect dirty = drawer.getBandDirtyRect(band);
        for (const DrawCommand& command : commands) reached += shareAnyPixel(command.rect, dirty);
    }
    return reached;
}

// Returns the processor time spent in beginFrame: bringing the kept commands
// up to date, the drawer's own share of finding the commands each band needs.
std::chrono::nanoseconds composeFrame(SpriteDrawer& drawer, IImage& bandImage) {
    drawer.invalidate(Rect{0, 0, kWidth, kHeight});
    const auto snapshotStart = threadTime();
    drawer.beginFrame();
    const auto snapshotEnd = threadTime();
    for (uint32_t band = 0; band < drawer.getBandCount(); ++band) {
        if (!isEmpty(drawer.getBandDirtyRect(band))) drawer.drawBand(band, bandImage);
    }
    drawer.endFrame();
    return snapshotEnd - snapshotStart;
}

void BM_ComposeDemoFrame(benchmark::State& state) {
    DemoScene scene(false);
    DemoScene placementOnly(true);
    const int32_t pitch = kWidth * 4;
    const auto bandHeight = static_cast<int32_t>(scene.drawer->getBandHeight());
    Image bandImage(kWidth, bandHeight, pitch, MemoryHelper::allocate(std::size_t(pitch) * std::size_t(bandHeight)));

    std::chrono::nanoseconds frameTime{}, snapshotTime{}, placementTime{}, flatWalkTime{};
    int64_t reached = 0;
    for (auto _ : state) {
        const auto frameStart = threadTime();
        snapshotTime += composeFrame(*scene.drawer, bandImage);
        const auto placementStart = threadTime();
        composeFrame(*placementOnly.drawer, bandImage);
        const auto placementEnd = threadTime();

        SpriteDrawer& drawer = *scene.drawer;
        drawer.invalidate(Rect{0, 0, kWidth, kHeight});
        drawer.beginFrame();
        const auto walkStart = threadTime();
        reached = walkEveryCommandPerBand(drawer);
        benchmark::DoNotOptimize(reached);
        const auto walkEnd = threadTime();
        drawer.endFrame();

        frameTime += placementStart - frameStart;
        placementTime += placementEnd - placementStart;
        flatWalkTime += walkEnd - walkStart;
        benchmark::ClobberMemory();
    }
    const auto iterations = static_cast<double>(state.iterations());
    const auto perFrameMs = [&](std::chrono::nanoseconds total) {
        return std::chrono::duration<double, std::milli>(total).count() / iterations;
    };
    const double frameMs = perFrameMs(frameTime);
    state.counters["frame_ms"] = frameMs;
    state.counters["begin_frame_pct"] = 100.0 * perFrameMs(snapshotTime) / frameMs;
    state.counters["placement_pct"] = 100.0 * perFrameMs(placementTime) / frameMs;
    state.counters["flat_walk_pct"] = 100.0 * perFrameMs(flatWalkTime) / frameMs;
    state.counters["bands"] = scene.drawer->getBandCount();
    state.counters["commands"] = static_cast<double>(scene.manager->getEntries().size());
    state.counters["band_hits"] = static_cast<double>(reached);
}
BENCHMARK(BM_ComposeDemoFrame)->Unit(benchmark::kMillisecond);

// The demo's pass: every flake falls, then the whole frame is composed. The
// drawer takes 900 changed commands and brings its band index up to date
// before it draws; begin_frame_pct is that share.
void BM_ComposeFallingSnowFrame(benchmark::State& state) {
    DemoScene scene(false);
    const int32_t pitch = kWidth * 4;
    const auto bandHeight = static_cast<int32_t>(scene.drawer->getBandHeight());
    Image bandImage(kWidth, bandHeight, pitch, MemoryHelper::allocate(std::size_t(pitch) * std::size_t(bandHeight)));
    composeFrame(*scene.drawer, bandImage);

    std::chrono::nanoseconds frameTime{}, snapshotTime{};
    for (auto _ : state) {
        const auto frameStart = threadTime();
        scene.letFlakesFall();
        snapshotTime += composeFrame(*scene.drawer, bandImage);
        frameTime += threadTime() - frameStart;
    }
    const auto iterations = static_cast<double>(state.iterations());
    const double frameMs = std::chrono::duration<double, std::milli>(frameTime).count() / iterations;
    state.counters["frame_ms"] = frameMs;
    state.counters["begin_frame_pct"] =
        100.0 * std::chrono::duration<double, std::milli>(snapshotTime).count() / iterations / frameMs;
}
BENCHMARK(BM_ComposeFallingSnowFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
