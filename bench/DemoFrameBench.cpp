// The demo's frame as the pixel kernels see it: composed whole, in bands of 10
// rows into one band image, on one thread, phase by phase (background and the
// two rectangles, the 50 translucent badges, the 900 flakes), by Tessary on
// every kernel path and by pixman drawing the same sprites into the same band.
// Beside it the cost of one small draw: a 6 × 6 GrayAlpha16 flake and a
// 12 × 12 Gray8 flake under Add at random places on a whole frame, and a draw
// that lands outside the target or outside the clip.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <tessary/pixel/Blit.h>
#include <tessary/pixel/Color.h>
#include <tessary/pixel/Fill.h>
#include <tessary/pixel/Image.h>
#include "PixelBenchSupport.h"

namespace {

using namespace tessary;
using namespace tessary::bench;

// 620 rows in bands of 10 make 62 bands.
constexpr int32_t kFrameWidth = 800;
constexpr int32_t kFrameHeight = 620;
constexpr int32_t kBandHeight = 10;
constexpr int32_t kBadgeCount = 50;
constexpr int32_t kFlakeCount = 900;
// Flake k takes the opacity at k % 4, so the four values repeat in turn.
constexpr uint8_t kFlakeOpacities[] = {32, 64, 128, 192};

// Source pixels: random bytes; a Bgra32 image's colour never exceeds its
// alpha, so pixman's premultiplied copy of it holds the same picture.
std::shared_ptr<Image> makeSprite(int32_t width, int32_t height, PixelFormat format, uint32_t seed) {
    auto image = std::make_shared<Image>(width, height, format);
    std::mt19937 random(seed);
    uint8_t* const bytes = image->lock();
    const std::size_t size = std::size_t(image->getPitch()) * std::size_t(height) + Image::kSlackBytes;
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(random());
    // Each colour byte is clamped to its alpha: B = 200 with A = 90 becomes 90. That makes the
    // bytes valid premultiplied pixels, which toPixman copies unchanged.
    if (format == PixelFormat::Bgra32)
        for (std::size_t i = 0; i + 4 <= size; i += 4)
            for (std::size_t c = 0; c < 3; ++c) bytes[i + c] = std::min(bytes[i + c], bytes[i + 3]);
    return image;
}

// pixman's copy of a sprite: premultiplied a8r8g8b8, or x8r8g8b8 without alpha.
struct PixmanSprite {
    // pixman reads the pixels straight from this buffer, so it lives in the same struct as the
    // image and must not grow or move after the image is created.
    std::vector<uint32_t> pixels;
    std::shared_ptr<PixmanImage> image;
};

std::shared_ptr<PixmanSprite> toPixman(const Image& image) {
    auto sprite = std::make_shared<PixmanSprite>();
    const int32_t width = image.getWidth();
    const int32_t height = image.getHeight();
    const PixelFormat format = image.getFormat();
    const uint8_t* const bytes = image.lock();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The offset is computed in ptrdiff_t, so a large pitch times a row index cannot
            // overflow int.
            const uint8_t* p = bytes + std::ptrdiff_t{y} * image.getPitch() + std::ptrdiff_t{x} * bytesPerPixel(format);
            // Gray formats repeat their first byte in blue, green and red; alpha stays 255 unless
            // the format carries one.
            uint32_t b = p[0], g = p[0], r = p[0], a = 255;
            if (format == PixelFormat::GrayAlpha16) a = p[1];
            if (format == PixelFormat::Bgra32) g = p[1], r = p[2], a = p[3];
            // Premultiplies the formats that are not already premultiplied: gray 200 with alpha
            // 128 gives 200 × 128 / 255 = 100 after integer division. At alpha 255 the value is
            // unchanged.
            if (format != PixelFormat::Bgra32) b = b * a / 255, g = g * a / 255, r = r * a / 255;
            sprite->pixels.push_back(a << 24 | r << 16 | g << 8 | b);
        }
    const bool alpha = hasAlpha(format);
    // The stride is width × 4 bytes, which matches the packed vector.
    sprite->image = std::make_shared<PixmanImage>(pixman_image_create_bits(
        alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, width, height, sprite->pixels.data(), width * 4));
    return sprite;
}

// Whole selects every command, whatever its phase.
enum class Phase { Background, Badges, Flakes, Whole };
constexpr const char* kPhaseNames[] = {"background", "badges", "flakes", "frame"};

struct Command {
    Phase phase;
    Rect rect;
    BlendMode mode;
    uint8_t opacity;
    Color color;                   // fills
    std::shared_ptr<Image> image;  // blits
    std::shared_ptr<PixmanSprite> pixmanImage;
    std::shared_ptr<PixmanImage> pixmanSolid;
};

// The demo's sprites, bottom first, placed as its scene places them.
std::vector<Command> demoFrame() {
    std::vector<Command> frame;
    // pixman gets the fill's alpha already scaled by the opacity: the green fill's alpha 60 at
    // opacity 100 becomes 60 × 100 / 255 = 23.
    const auto addFill = [&](Rect rect, Color color, uint8_t opacity, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        frame.push_back({Phase::Background, rect, BlendMode::Normal, opacity, color, nullptr, nullptr,
                         pixmanSolid(r, g, b, static_cast<uint8_t>(a * opacity / 255))});
    };
    // A white background over the whole frame and a 110 × 110 red square, both opaque.
    addFill({0, 0, kFrameWidth, kFrameHeight}, Color::rgb(255, 255, 255), 255, 255, 255, 255, 255);
    addFill({50, 50, 160, 160}, Color::rgb(255, 0, 0), 255, 255, 0, 0, 255);
    auto badge = makeSprite(128, 96, PixelFormat::Bgra32, 3);
    auto pixmanBadge = toPixman(*badge);
    for (int32_t k = 0; k < kBadgeCount; ++k) {
        // Badges step 5 pixels down the diagonal: the last, k = 49, covers 320…448 by 320…416.
        const int32_t at = 75 + 5 * k;
        frame.push_back(
            {Phase::Badges, {at, at, at + 128, at + 96}, BlendMode::Normal, 128, {}, badge, pixmanBadge, nullptr});
    }
    // Drawn after the badges but tagged as Background, so the background phase includes it while
    // the whole frame keeps it above the badges.
    addFill({100, 100, 200, 200}, Color::rgba(0, 255, 0, 60), 100, 0, 255, 0, 60);
    auto snow = makeSprite(12, 12, PixelFormat::Gray8, 5);
    auto smallSnow = makeSprite(6, 6, PixelFormat::GrayAlpha16, 6);
    auto pixmanSnow = toPixman(*snow);
    auto pixmanSmallSnow = toPixman(*smallSnow);
    std::mt19937 random(9);
    for (int32_t k = 0; k < kFlakeCount; ++k) {
        // Any pixel of the frame: a flake placed near the right or bottom edge reaches past the
        // frame by up to its size.
        const int32_t x = static_cast<int32_t>(random() % kFrameWidth);
        const int32_t y = static_cast<int32_t>(random() % kFrameHeight);
        // About two flakes in five take the small 6 × 6 image.
        const bool small = random() % 5 < 2;
        const auto& image = small ? smallSnow : snow;
        frame.push_back({Phase::Flakes,
                         {x, y, x + image->getWidth(), y + image->getHeight()},
                         BlendMode::Add,
                         kFlakeOpacities[k % 4],
                         {},
                         image,
                         small ? pixmanSmallSnow : pixmanSnow,
                         nullptr});
    }
    return frame;
}

// Per band, the commands of one phase that reach it, in drawing order.
std::vector<std::vector<const Command*>> commandsPerBand(const std::vector<Command>& frame, Phase phase) {
    // Each command is listed in every band it touches, in frame order, as a pointer into `frame`,
    // which therefore has to outlive the result.
    std::vector<std::vector<const Command*>> bands;
    for (int32_t top = 0; top < kFrameHeight; top += kBandHeight) {
        const Rect band{0, top, kFrameWidth, top + kBandHeight};
        bands.emplace_back();
        for (const Command& command : frame)
            if ((phase == Phase::Whole || command.phase == phase) && shareAnyPixel(command.rect, band))
                bands.back().push_back(&command);
    }
    return bands;
}

void composeTessary(KernelPath path, const std::vector<std::vector<const Command*>>& bands, Image& band) {
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const int32_t top = static_cast<int32_t>(b) * kBandHeight;
        // The clip covers the whole band image, with the offset set to minus the band's top.
        // composePixman makes the same shift explicitly with y0 - top.
        const ClipContext context{{0, 0, kFrameWidth, kBandHeight}, {0, -top}};
        for (const Command* command : bands[b]) {
            // A command without an image is a fill.
            if (command->image == nullptr)
                fill(path, command->color, &context, band, command->mode, command->rect, command->opacity);
            else
                blit(path, Point{0, 0}, &context, *command->image, band, command->mode, command->rect,
                     command->opacity);
        }
    }
}

// pixman clips each sprite to the band itself, as a compositor built on it would.
void composePixman(const std::vector<std::vector<const Command*>>& bands, PixmanImage& band,
                   const std::array<std::shared_ptr<PixmanImage>, 256>& masks) {
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const int32_t top = static_cast<int32_t>(b) * kBandHeight;
        for (const Command* command : bands[b]) {
            const Rect& r = command->rect;
            // Intersects the sprite with the frame's width and the band's rows. A flake at x =
            // 795, 12 wide, draws 5 columns, from 795 to 800.
            const int32_t left = std::max(r.left, 0);
            const int32_t right = std::min(r.right, kFrameWidth);
            const int32_t y0 = std::max(r.top, top);
            const int32_t y1 = std::min(r.bottom, top + kBandHeight);
            if (command->image == nullptr) {
                // A fill needs no mask and no source offset because its source is solid, with the
                // opacity already in its alpha.
                pixman_image_composite32(PIXMAN_OP_OVER, command->pixmanSolid->image, nullptr, band.image, 0, 0, 0, 0,
                                         left, y0 - top, right - left, y1 - y0);
                continue;
            }
            // Add maps to PIXMAN_OP_ADD and every other mode to OVER. The demo frame uses only
            // Normal and Add.
            const pixman_op_t op = command->mode == BlendMode::Add ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
            // Full opacity needs no mask; any other opacity uses the mask built for that value.
            pixman_image_t* mask = command->opacity == 255 ? nullptr : masks[command->opacity]->image;
            // The source offset picks the part of the sprite that falls inside the band; the
            // destination y is relative to the band.
            pixman_image_composite32(op, command->pixmanImage->image->image, mask, band.image, left - r.left,
                                     y0 - r.top, 0, 0, left, y0 - top, right - left, y1 - y0);
        }
    }
}

// Random places for small draws: most inside the frame, some cut by its edges.
struct Placement {
    Point at;
    uint8_t opacity;
};

// 4096 positions with a fixed seed, shifted by half the sprite size: for size 12, x runs from -6
// to 793, so some draws cross the edges.
std::vector<Placement> randomPlacements(int32_t size) {
    std::vector<Placement> placements;
    std::mt19937 random(13);
    for (int i = 0; i < 4096; ++i)
        placements.push_back({{static_cast<int32_t>(random() % kFrameWidth) - size / 2,
                               static_cast<int32_t>(random() % kFrameHeight) - size / 2},
                              kFlakeOpacities[random() % 4]});
    return placements;
}

void registerSmallDraws(RatioReporter& reporter) {
    auto target = makeBandImage({"frame", kFrameWidth, kFrameHeight});
    struct Flake {
        const char* name;
        std::shared_ptr<Image> image;
    };
    const Flake flakes[] = {{"GrayAlpha16-6x6", makeSprite(6, 6, PixelFormat::GrayAlpha16, 6)},
                            {"Gray8-12x12", makeSprite(12, 12, PixelFormat::Gray8, 5)}};
    for (const Flake& flake : flakes) {
        const int32_t size = flake.image->getWidth();
        const auto placements = std::make_shared<std::vector<Placement>>(randomPlacements(size));
        for (const KernelPath path : supportedPaths()) {
            const std::string name = std::string("draw/") + getKernelPathName(path) + "/" + flake.name + "/Add";
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                std::size_t i = 0;
                for (auto _ : state) {
                    // Masking with 4095 cycles through the 4096 placements without a bounds check.
                    const Placement& p = (*placements)[i++ & 4095];
                    blit(path, Point{0, 0}, nullptr, *flake.image, *target, BlendMode::Add,
                         Rect{p.at.x, p.at.y, p.at.x + size, p.at.y + size}, p.opacity);
                    benchmark::ClobberMemory();
                }
            });
        }
    }
    // Draws that land nowhere: right of the target, and inside the target but
    // outside the band's clip, as the drawer's bands see most sprites.
    const auto& flake = flakes[1].image;
    // A 10-row clip with offset {0, -300}, against which the draw at rows 10…22 below falls
    // outside.
    const ClipContext band{{0, 0, kFrameWidth, kBandHeight}, {0, -300}};
    benchmark::RegisterBenchmark("draw/best/outside-target", [=](benchmark::State& state) {
        for (auto _ : state) {
            blit(Point{0, 0}, nullptr, *flake, *target, BlendMode::Add, Rect{900, 10, 912, 22}, 128);
            benchmark::ClobberMemory();
        }
    });
    benchmark::RegisterBenchmark("draw/best/outside-clip", [=](benchmark::State& state) {
        for (auto _ : state) {
            blit(Point{0, 0}, &band, *flake, *target, BlendMode::Add, Rect{100, 10, 112, 22}, 128);
            benchmark::ClobberMemory();
        }
    });
    (void)reporter;
}

void registerFrame(RatioReporter& reporter) {
    // Held by a shared_ptr so that the registered lambdas can keep the commands alive after this
    // function returns.
    const auto frame = std::make_shared<std::vector<Command>>(demoFrame());
    auto band = makeBandImage({"band", kFrameWidth, kBandHeight});
    auto pixmanBand = wrapForPixman(*band, PIXMAN_x8r8g8b8);
    // One solid mask per opacity value, built once so that no pixman image is created inside a
    // timed loop.
    auto masks = std::make_shared<std::array<std::shared_ptr<PixmanImage>, 256>>();
    for (int o = 0; o < 256; ++o) (*masks)[o] = pixmanSolid(0, 0, 0, static_cast<uint8_t>(o));
    for (const Phase phase : {Phase::Background, Phase::Badges, Phase::Flakes, Phase::Whole}) {
        // The band lists are built once per phase and shared by the pixman benchmark and every
        // kernel path.
        const auto bands = std::make_shared<std::vector<std::vector<const Command*>>>(commandsPerBand(*frame, phase));
        const std::string phaseName = kPhaseNames[static_cast<int>(phase)];
        const std::string pixmanName = "demo/pixman/" + phaseName;
        benchmark::RegisterBenchmark(pixmanName.c_str(), [=](benchmark::State& state) {
            // The bands point into the frame's commands.
            const auto keep = frame;
            for (auto _ : state) {
                composePixman(*bands, *pixmanBand, *masks);
                benchmark::ClobberMemory();
            }
        })->Unit(benchmark::kMicrosecond);
        for (const KernelPath path : supportedPaths()) {
            const std::string name = "demo/" + std::string(getKernelPathName(path)) + "/" + phaseName;
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                for (auto _ : state) {
                    composeTessary(path, *bands, *band);
                    benchmark::ClobberMemory();
                }
            })->Unit(benchmark::kMicrosecond);
            // Only the best kernel path is compared with pixman.
            if (path == getBestKernelPath())
                reporter.addRatio(phaseName + " pixman vs " + getKernelPathName(path), name, pixmanName);
        }
        // Compares AVX2 with each other supported path except Portable, and only where AVX2 is
        // supported.
        if (isKernelPathSupported(KernelPath::Avx2))
            for (const KernelPath path : supportedPaths())
                if (path != KernelPath::Avx2 && path != KernelPath::Portable)
                    reporter.addRatio(phaseName + " avx2 vs " + std::string(getKernelPathName(path)),
                                      "demo/" + std::string(getKernelPathName(path)) + "/" + phaseName,
                                      "demo/avx2/" + phaseName);
    }
}

}  // namespace

// Registers the frame benchmarks, then the small draws, and then runs them all and reports the
// ratios.
int main(int argc, char** argv) {
    RatioReporter reporter;
    registerFrame(reporter);
    registerSmallDraws(reporter);
    return runWithRatios(argc, argv, reporter);
}
