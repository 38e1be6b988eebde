// What Screen::findSpriteAt costs at 100,000 small sprites on a 1920 × 1080
// target, asked at random points: after a frame, when the drawer's band index
// has the sprites near the point, and before one (sprites just added), when
// every sprite is looked at.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <tessary/pixel/Image.h>
#include <tessary/sprite/ImageSprite.h>
#include <tessary/sprite/SpriteDrawer.h>
#include <tessary/sprite/SpriteManager.h>

using namespace tessary;

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

void findSpriteAt(benchmark::State& state) {
    const auto spriteCount = static_cast<int32_t>(state.range(0));
    const bool afterFrame = state.range(1) != 0;
    auto manager = std::make_shared<SpriteManager>();
    auto drawer = std::make_shared<SpriteDrawer>(kWidth, kHeight, 32768 / (kWidth * 4), manager);
    auto image = std::make_shared<Image>(8, 8, PixelFormat::Bgra32);
    {
        ImageWriteLock pixels(*image);
        for (int32_t i = 0; i < 8 * 8 * 4; ++i) pixels.pixels()[i] = static_cast<uint8_t>(i * 7);
    }
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> x(-4, kWidth - 4);
    std::uniform_int_distribution<int32_t> y(-4, kHeight - 4);
    for (int32_t i = 0; i < spriteCount; ++i) {
        auto sprite = std::make_shared<ImageSprite>(manager, drawer, i, x(random), y(random), i % 7, image);
        manager->add(sprite);
        sprite->show();
    }
    if (afterFrame) {
        drawer->beginFrame();
        drawer->endFrame();
    }
    int64_t found = 0;
    for (auto _ : state) {
        const std::shared_ptr<ISprite> sprite = drawer->findSpriteAt(Point{x(random) + 4, y(random) + 4});
        found += sprite != nullptr;
    }
    state.counters["found_pct"] = 100.0 * double(found) / double(state.iterations());
}

}  // namespace

BENCHMARK(findSpriteAt)->ArgNames({"sprites", "after_frame"})->Args({100000, 1})->Args({100000, 0});

BENCHMARK_MAIN();
