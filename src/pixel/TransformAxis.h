#pragma once
// Where the samples of a transformed blit lie along one axis: the 16.16
// positions of the destination's pixel centres in the source rect, walked
// without drift, and the bilinear pair of each with the edges clamped.

#include <cstdint>

namespace tessary {

constexpr int64_t kFixedOne = 65536;  // 1.0 in 16.16
constexpr int64_t kFixedHalf = kFixedOne / 2;

// One direction of a request: destination index i shows the source at the
// 16.16 position center(j) = floor((2j + 1) × sourceSize × 65536 / (2 ×
// destinationSize)), j = i or, flipped, destinationSize - 1 - i. Its integer
// part is the nearest source index; the bilinear position is center - 1/2.
struct Axis {
    int64_t sourceSize;
    int64_t destinationSize;
    bool flipped;

    // Walks the centres of consecutive destination indices without a
    // division each, keeping the remainder, so that no rounding accumulates:
    // center × denominator + remainder = (2j + 1) × sourceSize × 65536.
    class Walk {
    public:
        Walk(const Axis& axis, int64_t firstIndex) {
            const int64_t j = axis.flipped ? axis.destinationSize - 1 - firstIndex : firstIndex;
            denominator_ = 2 * axis.destinationSize;           // below 2^32
            const int64_t numerator = axis.sourceSize * kFixedOne;  // below 2^47
            // (2j + 1) × numerator may not fit 64 bits; split numerator =
            // q × denominator + r, where (2j + 1) × r < 2^64 and (2j + 1) ×
            // q <= numerator.
            const auto m = static_cast<uint64_t>(2 * j + 1);
            const auto q = static_cast<uint64_t>(numerator / denominator_);
            const auto r = static_cast<uint64_t>(numerator % denominator_);
            const uint64_t part = m * r;
            const auto d = static_cast<uint64_t>(denominator_);
            center_ = static_cast<int64_t>(m * q + part / d);
            remainder_ = static_cast<int64_t>(part % d);
            wholeStep_ = 2 * numerator / denominator_;
            partStep_ = 2 * numerator % denominator_;
            backwards_ = axis.flipped;
        }
        int64_t center() const { return center_; }
        void next() {
            if (!backwards_) {
                center_ += wholeStep_;
                remainder_ += partStep_;
                if (remainder_ >= denominator_) {
                    ++center_;
                    remainder_ -= denominator_;
                }
            } else {
                center_ -= wholeStep_;
                remainder_ -= partStep_;
                if (remainder_ < 0) {
                    --center_;
                    remainder_ += denominator_;
                }
            }
        }

    private:
        int64_t center_;
        int64_t remainder_;
        int64_t wholeStep_;
        int64_t partStep_;
        int64_t denominator_;
        bool backwards_;
    };

    // x0 and the 7-bit weight of x0 + 1, both edges clamped.
    struct Bilinear {
        int64_t index;
        int weight;
    };
    Bilinear bilinear(int64_t centerPosition) const {
        const int64_t position = centerPosition - kFixedHalf;
        if (position < 0) return {0, 0};
        const int64_t index = position >> 16;
        if (index >= sourceSize - 1) return {sourceSize - 1, 0};
        return {index, static_cast<int>((position & 0xFFFF) >> 9)};
    }
};

}  // namespace tessary
