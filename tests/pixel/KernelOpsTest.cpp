// The building blocks of the kernels against the per-channel oracle, lane by
// lane and, where the domain is small, exhaustively: the word-at-a-time
// operations and the source readers. The vector twins of each instruction set
// are checked by VectorOpsChecks.h, one test source per instruction set.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include <tessary/pixel/ChannelMath.h>
#include "pixel/kernels/ExactOps.h"
#include "pixel/kernels/SourceReader.h"

namespace tessary::kernels {
namespace {

int channel(uint32_t pixel, int c) { return static_cast<int>(pixel >> (8 * c) & 0xFF); }

// Three different channel values per word, so a lane that leaks into its
// neighbour shows: (v, v ^ 0xA5, 255 - v) as blue, green, red, garbage in byte 3.
uint32_t spreadChannels(int v) { return uint32_t(v) | uint32_t(v ^ 0xA5) << 8 | uint32_t(255 - v) << 16 | 0x5C000000u; }

template <BlendMode Mode>
void expectExactBlendMatchesOracle() {
    for (int s = 0; s < 256; ++s)
        for (int d = 0; d < 256; ++d) {
            const uint32_t sw = spreadChannels(s), dw = spreadChannels(d);
            const uint32_t b = ExactBlend<Mode>::apply(sw, dw);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(channel(b, c), blendChannel(Mode, channel(sw, c), channel(dw, c)))
                    << "mode " << int(Mode) << " s " << s << " d " << d << " channel " << c;
            ASSERT_EQ(b >> 24, 0u);
        }
}

TEST(ExactOps, EveryBlendMatchesTheOracleOnEveryPair) {
    expectExactBlendMatchesOracle<BlendMode::Normal>();
    expectExactBlendMatchesOracle<BlendMode::Add>();
    expectExactBlendMatchesOracle<BlendMode::Subtract>();
    expectExactBlendMatchesOracle<BlendMode::Multiply>();
    expectExactBlendMatchesOracle<BlendMode::InverseMultiply>();
}

TEST(ExactOps, WordMixesMatchPerChannelMixesForEveryInput) {
    for (int b = 0; b < 256; ++b)
        for (int d = 0; d < 256; ++d) {
            const uint32_t bw = spreadChannels(b) & kColorMask, dw = spreadChannels(d);
            for (uint32_t w = 0; w <= 256; ++w) {
                const uint32_t exact = mixWord<Rounding::Exact>(bw, dw, w);
                const uint32_t split = mixWord<Rounding::Split>(bw, dw, w);
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(channel(exact, c), mixExact(channel(bw, c), channel(dw, c), int(w)))
                        << b << " " << d << " " << w;
                    ASSERT_EQ(channel(split, c), mixSplit(channel(bw, c), channel(dw, c), int(w)))
                        << b << " " << d << " " << w;
                }
            }
        }
}

TEST(SourceReaders, ReadEachFormatAsA32BitPixel) {
    const uint8_t bytes[] = {10, 20, 30, 40};
    EXPECT_EQ(SourceReader<PixelFormat::Gray8>::read(bytes), 0x0A0A0A0Au);
    EXPECT_EQ(SourceReader<PixelFormat::Bgr24>::read(bytes), 0x001E140Au);
    EXPECT_EQ(SourceReader<PixelFormat::GrayAlpha16>::read(bytes), 0x140A0A0Au);
    EXPECT_EQ(SourceReader<PixelFormat::Bgra32>::read(bytes), 0x281E140Au);
    EXPECT_EQ(SourceReader<PixelFormat::Bgrx32>::read(bytes), 0x281E140Au);
}

}  // namespace
}  // namespace tessary::kernels
