/*
 * Builds the bouncing benchmark's inputs from fixed seeds: an opaque background of 40 random boxes
 * and 60 random lines, a 32 × 32 ball with alpha, and the sprite positions. Bouncers keeps four
 * parallel vectors of position and velocity, filled once in its constructor. Each step call moves
 * every sprite one frame and reflects it off the window's edges, and a drawing loop then reads
 * getX and getY.
 */
#include "bench/bouncing/BouncingScene.h"

#include <time.h>

#include <algorithm>
#include <cmath>

namespace tessary::bench {

namespace {

// Each channel must be in 0..255; a wider value would spill into the next channel's bits.
uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

}  // namespace

double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // For example, 3 s and 250000000 ns give 3.25.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::vector<uint32_t> makeBouncingPicture(int32_t width, int32_t height) {
    // Every pixel starts as the opaque background colour, so areas that no box or line covers stay
    // opaque.
    std::vector<uint32_t> pixels(std::size_t(width) * std::size_t(height), argb(255, 24, 32, 48));
    // Points outside the picture are dropped, so boxes and lines may start near an edge and run
    // off it.
    const auto put = [&](int32_t x, int32_t y, uint32_t colour) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[std::size_t(y) * std::size_t(width) + x] = colour;
    };
    std::mt19937 random(7);
    for (int32_t box = 0; box < 40; ++box) {
        // The size is 20 plus up to a quarter of the dimension, so width 640 gives 20..179. max(1,
        // …) keeps the modulus non-zero below 4 pixels, but width and height must still be
        // positive for the two lines below.
        const int32_t w = 20 + static_cast<int32_t>(random() % uint32_t(std::max(1, width / 4)));
        const int32_t h = 20 + static_cast<int32_t>(random() % uint32_t(std::max(1, height / 4)));
        const int32_t left = static_cast<int32_t>(random() % uint32_t(width));
        const int32_t top = static_cast<int32_t>(random() % uint32_t(height));
        const uint32_t colour = argb(255, random() % 256, random() % 256, random() % 256);
        for (int32_t y = top; y < top + h; ++y) {
            for (int32_t x = left; x < left + w; ++x) put(x, y, colour);
        }
    }
    for (int32_t line = 0; line < 60; ++line) {
        const double x0 = random() % uint32_t(width), y0 = random() % uint32_t(height);
        const double x1 = random() % uint32_t(width), y1 = random() % uint32_t(height);
        const uint32_t colour = argb(255, random() % 256, random() % 256, random() % 256);
        // One more step than the longer span, so samples lie at most a pixel apart. From (10,5) to
        // (40,15) this gives 31 steps of about 0.97 pixel in x.
        const int32_t steps = static_cast<int32_t>(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
        for (int32_t s = 0; s <= steps; ++s) {
            put(static_cast<int32_t>(x0 + (x1 - x0) * s / steps), static_cast<int32_t>(y0 + (y1 - y0) * s / steps),
                colour);
        }
    }
    return pixels;
}

std::vector<uint32_t> makeBouncerImage() {
    std::vector<uint32_t> pixels(std::size_t(kBouncerSize) * kBouncerSize);
    const double centre = (kBouncerSize - 1) / 2.0;
    for (int32_t y = 0; y < kBouncerSize; ++y) {
        for (int32_t x = 0; x < kBouncerSize; ++x) {
            // The distance is 0 at the centre and 1 on the inscribed circle, and about 1.41 in the
            // corners.
            const double distance = std::hypot(x - centre, y - centre) / (kBouncerSize / 2.0);
            // Alpha is full up to distance 0.75 and falls linearly to 0 at 1. Distance 0.9 gives
            // 0.4, alpha byte 102.
            const double alpha = std::clamp((1.0 - distance) * 4.0, 0.0, 1.0);
            // Red falls from 255 to 135 at the rim, green is half of red and blue stays 64. The
            // channels are straight, not scaled by alpha.
            const auto shade = static_cast<uint32_t>(255 - 120 * std::min(distance, 1.0));
            pixels[std::size_t(y) * kBouncerSize + x] = argb(static_cast<uint32_t>(alpha * 255), shade, shade / 2, 64);
        }
    }
    return pixels;
}

Bouncers::Bouncers(int32_t count, int32_t width, int32_t height) : width_(width), height_(height) {
    std::mt19937 random(2025);
    for (int32_t i = 0; i < count; ++i) {
        // Starting positions are 0..width-33, so each sprite starts inside. The window must be
        // larger than kBouncerSize, or the modulus is zero or wraps.
        x_.push_back(static_cast<int32_t>(random() % uint32_t(width - kBouncerSize)));
        y_.push_back(static_cast<int32_t>(random() % uint32_t(height - kBouncerSize)));
        // A few pixels a frame, never standing still.
        dx_.push_back((static_cast<int32_t>(random() % 7) - 3) | 1);
        // ORing with 1 makes -3..3 odd: -2 becomes -1, 0 becomes 1 and 2 becomes 3, so each speed
        // is ±1 or ±3.
        dy_.push_back((static_cast<int32_t>(random() % 7) - 3) | 1);
    }
}

void Bouncers::step() {
    for (std::size_t i = 0; i < x_.size(); ++i) {
        x_[i] += dx_[i];
        // Leaving 0..width-32 flips the velocity and moves back twice the new one. x 1 with dx -3
        // reaches -2, dx becomes 3 and x lands at 4.
        if (x_[i] < 0 || x_[i] > width_ - kBouncerSize) {
            dx_[i] = -dx_[i];
            x_[i] += 2 * dx_[i];
        }
        y_[i] += dy_[i];
        if (y_[i] < 0 || y_[i] > height_ - kBouncerSize) {
            dy_[i] = -dy_[i];
            y_[i] += 2 * dy_[i];
        }
    }
}

}  // namespace tessary::bench
