#pragma once
// The vector body without intrinsics: the same split formulas the SIMD paths
// compute, a pixel at a time, for processors without them and as the reference
// the SIMD paths are tested against.

#include <cstdint>

#include <tessary/pixel/PixelFormat.h>
#include "pixel/kernels/ExactOps.h"
#include "pixel/kernels/KernelArea.h"
#include "pixel/kernels/PixelWord.h"
#include "pixel/kernels/SampleTables.h"
#include "pixel/kernels/SourceView.h"

namespace tessary::kernels {

struct PortablePath {
    static constexpr bool kRuns = false;
    static constexpr int32_t kNarrowRowMinPixels = 0;
    static constexpr bool kTintsAsItReads = true;
    static constexpr bool kReadsEveryOther = false;

    template <BlendMode Mode, Weighting W>
    class FillBody {
    public:
        FillBody(uint32_t color, int, int splitWeight) : color_(color), weight_(splitWeight) {}
        void operator()(uint8_t* target) const {
            for (int i = 0; i < kGroupPixels; ++i) {
                uint8_t* const p = target + i * 4;
                storeWord(p, composeWord<Mode, W, Rounding::Split>(color_, loadWord(p), weight_));
            }
        }

    private:
        uint32_t color_;
        int weight_;
    };

    template <BlendMode Mode, PixelFormat Format, Weighting W, SourceView View>
    class BlitBody {
    public:
        BlitBody(int opacityWeight, const TintWeights& tint) : opacityWeight_(opacityWeight), reader_{tint} {}
        void operator()(uint8_t* target, const uint8_t* source) const {
            for (int i = 0; i < kGroupPixels; ++i) {
                uint8_t* const p = target + i * 4;
                storeWord(p,
                          composeWord<Mode, W, Rounding::Split>(reader_.read(source, i), loadWord(p), opacityWeight_));
            }
        }

    private:
        int opacityWeight_;
        ViewReader<Format, View> reader_;
    };
};

}  // namespace tessary::kernels
