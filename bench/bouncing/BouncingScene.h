#pragma once
// The scene both contenders draw: N sprites of 32 × 32 pixels with alpha,
// each moving a few pixels per frame and bouncing off the window's edges,
// over a full-window picture of lines and boxes drawn once. Pixels are
// 0xAARRGGBB words (SDL's ARGB8888, Tessary's Bgra32 in memory).

#include <cstdint>
#include <random>
#include <vector>

namespace tessary::bench {

constexpr int32_t kBouncerSize = 32;

// Processor time of every thread of the process, in seconds: on a shared
// machine wall time also counts other programs' turns.
double processorSeconds();

// An opaque picture of boxes and lines, the same for a given size.
std::vector<uint32_t> makeBouncingPicture(int32_t width, int32_t height);
// A soft-edged ball: opaque in the middle, translucent towards its rim,
// transparent in the corners.
std::vector<uint32_t> makeBouncerImage();

// Where each sprite is, moved one frame at a time from a fixed seed.
class Bouncers {
public:
    Bouncers(int32_t count, int32_t width, int32_t height);

    void step();
    int32_t getCount() const { return static_cast<int32_t>(x_.size()); }
    int32_t getX(int32_t i) const { return x_[static_cast<std::size_t>(i)]; }
    int32_t getY(int32_t i) const { return y_[static_cast<std::size_t>(i)]; }

private:
    int32_t width_;
    int32_t height_;
    std::vector<int32_t> x_, y_, dx_, dy_;
};

}  // namespace tessary::bench
