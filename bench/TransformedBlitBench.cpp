// Transformed blits of a 128 × 96 Bgra32 sprite into a Bgrx32 frame: scaled
// 2× up, 0.5× down and 1.37× with each filter against pixman's transformed
// OVER composite of the same pixels (edges padded, as ours clamp), and the
// 1:1, flipped and tinted requests against the plain blit and the untinted
// draw; and the plain blit of a 0.5x request's pixels against pixman, the
// part of its time that mixing alone takes.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include <tessary/pixel/Blit.h>
#include <tessary/pixel/Image.h>
#include <tessary/pixel/TransformedBlit.h>
#include "PixelBenchSupport.h"

namespace {

using namespace tessary;
using namespace tessary::bench;

// The sprite's size sets every destination rectangle through destinationOf, and it is the source
// size in pixman's scale.
constexpr int32_t kSpriteWidth = 128;
constexpr int32_t kSpriteHeight = 96;
constexpr Point kPosition{101, 77};  // inside the frame, off every alignment

// Fills the whole buffer, including the slack bytes after the last row, with bytes from a
// generator seeded 11. Every run gets the same pixels, and the alpha bytes vary from pixel to
// pixel, so the blend does real mixing.
std::shared_ptr<Image> makeSprite() {
    auto image = std::make_shared<Image>(kSpriteWidth, kSpriteHeight, PixelFormat::Bgra32);
    std::mt19937 random(11);
    const std::size_t bytes = std::size_t(image->getPitch()) * kSpriteHeight + Image::kSlackBytes;
    for (std::size_t i = 0; i < bytes; ++i) image->lock()[i] = static_cast<uint8_t>(random());
    return image;
}

// A name used in benchmark and ratio labels, with its scale factor.
struct Scale {
    const char* name;
    double factor;
};
// The names become part of benchmark names. The "0.5x" name is also looked up as a literal string
// in the pixman comparison below, so renaming it breaks that ratio.
constexpr Scale kScales[] = {{"2x", 2.0}, {"0.5x", 0.5}, {"1.37x", 1.37}};

// Rounds the scaled size to whole pixels and places it at kPosition. For example, 1.37 gives 128 ×
// 1.37 = 175.36 → 175 and 96 × 1.37 = 131.52 → 132, so the rectangle is {101, 77, 276, 209}. A
// factor of 0.5 gives 64 × 48.
Rect destinationOf(double factor) {
    const auto width = static_cast<int32_t>(std::lround(kSpriteWidth * factor));
    const auto height = static_cast<int32_t>(std::lround(kSpriteHeight * factor));
    return Rect{kPosition.x, kPosition.y, kPosition.x + width, kPosition.y + height};
}

// Counts destination pixels, not source pixels, so the items-per-second figures of all scales and
// contenders compare on the same footing. It must run after the loop, when iterations() is final.
void setPixels(benchmark::State& state, const Rect& rect) {
    state.SetItemsProcessed(state.iterations() * int64_t{rect.right - rect.left} * (rect.bottom - rect.top));
}

const char* filterName(Filter filter) { return filter == Filter::Nearest ? "nearest" : "bilinear"; }

std::string registerTransformed(const std::string& name, const std::shared_ptr<Image>& sprite,
                                const std::shared_ptr<Image>& target, const Rect& rect,
                                const BlitTransform& transform) {
    // Captures by value, so the images, rectangle and transform outlive registerAll, which returns
    // before any benchmark runs. The name is returned so a ratio can refer to it.
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        for (auto _ : state) {
            blitTransformed(nullptr, *sprite, *target, BlendMode::Normal, rect, transform, 255);
            benchmark::ClobberMemory();
        }
        setPixels(state, rect);
    });
    return name;
}

// The plain blit of the sprite's top-left corner into rect.
std::string registerBlit(const std::string& name, const std::shared_ptr<Image>& sprite,
                         const std::shared_ptr<Image>& target, const Rect& rect) {
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        for (auto _ : state) {
            // Copies the sprite unscaled from its corner. For the 0.5x rectangle that means 64 ×
            // 48 source pixels, the same count the scaled request writes.
            blit(Point{0, 0}, nullptr, *sprite, *target, BlendMode::Normal, rect, 255);
            benchmark::ClobberMemory();
        }
        setPixels(state, rect);
    });
    return name;
}

std::string registerPixman(const std::string& name, const std::shared_ptr<Image>& sprite,
                           const std::shared_ptr<Image>& target, const Rect& rect, Filter filter) {
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        // Wrapping and transform setup happen once per benchmark, outside the timed loop.
        auto destination = wrapForPixman(*target, PIXMAN_x8r8g8b8);
        auto source = wrapForPixman(*sprite, PIXMAN_a8r8g8b8);
        const int32_t width = rect.right - rect.left;
        const int32_t height = rect.bottom - rect.top;
        pixman_transform_t scale;
        // Pixman's transform maps destination coordinates to source coordinates, so the scale is
        // source size over destination size. For example, at 2x it is 128 / 256 = 0.5 in each
        // direction.
        pixman_transform_init_scale(&scale, pixman_double_to_fixed(double(kSpriteWidth) / width),
                                    pixman_double_to_fixed(double(kSpriteHeight) / height));
        pixman_image_set_transform(source->image, &scale);
        pixman_image_set_filter(source->image,
                                filter == Filter::Nearest ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR, nullptr, 0);
        // Padding repeats the edge pixels, so samples past the sprite's border clamp as ours do.
        pixman_image_set_repeat(source->image, PIXMAN_REPEAT_PAD);
        for (auto _ : state) {
            // Composites the whole transformed source from its origin into the same rectangle the
            // Tessary blit writes.
            pixman_image_composite32(PIXMAN_OP_OVER, source->image, nullptr, destination->image, 0, 0, 0, 0, rect.left,
                                     rect.top, width, height);
            benchmark::ClobberMemory();
        }
        setPixels(state, rect);
    });
    return name;
}

// With the defaults, no flip and a gray(255) tint, this is the baseline that the tinted and
// flipped entries are compared with.
BlitTransform wholeSprite(Filter filter, Flip flip = Flip::None, Color tint = Color::gray(255)) {
    BlitTransform transform;
    transform.sourceRect = Rect{0, 0, kSpriteWidth, kSpriteHeight};
    transform.filter = filter;
    transform.flip = flip;
    transform.tint = tint;
    return transform;
}

void registerAll(RatioReporter& reporter) {
    const auto sprite = makeSprite();
    // One target is shared by every benchmark, so all contenders write the same frame.
    const auto target = makeBandImage(kSizes[1]);
    // The active kernel path is put into Tessary's benchmark names, so results from different
    // paths stay apart.
    const std::string path = getKernelPathName(getActiveKernelPath());
    const Color tint = Color::rgba(255, 96, 64, 255);

    for (const Scale& scale : kScales) {
        const Rect rect = destinationOf(scale.factor);
        for (const Filter filter : {Filter::Nearest, Filter::Bilinear}) {
            const std::string suffix = std::string(scale.name) + "/" + filterName(filter);
            const std::string ours =
                registerTransformed("transformed/" + path + "/" + suffix, sprite, target, rect, wholeSprite(filter));
            const std::string pixman = registerPixman("pixman_over_scaled/" + suffix, sprite, target, rect, filter);
            // Each ratio names two registered benchmarks by their returned names. A ratio needs
            // both benchmarks to be registered under exactly those names.
            reporter.addRatio(suffix + " vs pixman (target >= 2)", ours, pixman);
            const std::string tinted = registerTransformed("transformed_tinted/" + path + "/" + suffix, sprite, target,
                                                           rect, wholeSprite(filter, Flip::None, tint));
            reporter.addRatio(suffix + " tinted vs untinted (target >= 0.77)", tinted, ours);
            const std::string flipped = registerTransformed("transformed_flipped/" + path + "/" + suffix, sprite,
                                                            target, rect, wholeSprite(filter, Flip::Horizontal));
            reporter.addRatio(suffix + " flipped vs unflipped (target >= 0.91)", flipped, ours);
        }
    }

    // How much of pixman's time the mixing of a 0.5x request's pixels alone
    // takes: the plain blit of as many pixels, at the same place.
    const std::string halfSized = registerBlit("blit/" + path + "/0.5x-sized", sprite, target, destinationOf(0.5));
    // The second name must match the name registered for scale "0.5x" with the nearest filter in
    // the loop above.
    reporter.addRatio("0.5x-sized plain blit vs pixman 0.5x/nearest (mixing alone)", halfSized,
                      "pixman_over_scaled/0.5x/nearest");

    // 1:1: the new entry point, flips and tint against the plain blit.
    const Rect rect = destinationOf(1.0);
    const std::string plain = registerBlit("blit/" + path + "/1x", sprite, target, rect);
    const std::string same =
        registerTransformed("transformed/" + path + "/1x", sprite, target, rect, wholeSprite(Filter::Bilinear));
    reporter.addRatio("1x through blitTransformed vs blit (target >= 0.95)", same, plain);
    for (const Flip flip : {Flip::Horizontal, Flip::Vertical, Flip::Both}) {
        // The flip's integer value makes each entry's name distinct.
        const std::string name = "transformed_flipped/" + path + "/1x/flip" + std::to_string(int(flip));
        // The returned name is ignored because it equals name.
        registerTransformed(name, sprite, target, rect, wholeSprite(Filter::Nearest, flip));
        reporter.addRatio("1x flip " + std::to_string(int(flip)) + " vs blit (target >= 0.91)", name, plain);
    }
    const std::string tinted = registerTransformed("transformed_tinted/" + path + "/1x", sprite, target, rect,
                                                   wholeSprite(Filter::Nearest, Flip::None, tint));
    reporter.addRatio("1x tinted vs blit (target >= 0.77)", tinted, plain);
}

}  // namespace

// Everything is registered before runWithRatios, which also receives the command-line arguments.
int main(int argc, char** argv) {
    RatioReporter reporter;
    registerAll(reporter);
    return runWithRatios(argc, argv, reporter);
}
