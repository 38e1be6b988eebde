// What re-sorting the manager costs at 100,000 sprites, after every z-order
// changed and after a hundred did. The z-orders take 101 values, so that many
// sprites share one and the order among equals matters.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/SpriteManager.h>

using namespace tessary;

namespace {

void sortAfterChanges(benchmark::State& state) {
    const auto spriteCount = static_cast<int32_t>(state.range(0));
    const auto changed = static_cast<int32_t>(state.range(1));
    std::mt19937 random(17);
    std::uniform_int_distribution<int32_t> zOrder(-50, 50);
    SpriteManager manager;
    std::vector<std::shared_ptr<FillRectSprite>> sprites;
    for (int32_t i = 0; i < spriteCount; ++i) {
        sprites.push_back(std::make_shared<FillRectSprite>(std::weak_ptr<SpriteManager>{},
                                                           std::weak_ptr<SpriteDrawer>{}, i, Rect{0, 0, 8, 8},
                                                           zOrder(random), Color::gray(1)));
        manager.add(sprites.back());
    }
    manager.sortIfUnsorted();
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t k = 0; k < changed; ++k) sprites[random() % sprites.size()]->setZOrder(zOrder(random));
        manager.markUnsorted();
        state.ResumeTiming();
        manager.sortIfUnsorted();
    }
}

}  // namespace

BENCHMARK(sortAfterChanges)->Args({100000, 100000})->Args({100000, 100})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
