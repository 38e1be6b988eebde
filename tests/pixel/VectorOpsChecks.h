#pragma once
// The vector building blocks of one policy against the per-channel oracle,
// lane by lane and, where the domain is small, exhaustively. Written once over
// the policy V; each test source includes this inside the target region of
// its instruction set and runs the checks only where the processor has it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <tessary/pixel/ChannelMath.h>
#include "pixel/kernels/ExactOps.h"
#include "pixel/kernels/SourceReader.h"
#include "pixel/kernels/VectorOps.h"

// Internal to each test source: every one compiles its own copy for its own
// instruction set.
namespace tessary::kernels::checks {
namespace {

template <class V>
constexpr int kLanes16 = static_cast<int>(sizeof(typename V::Reg) / 2);

template <class V, class T>
std::vector<T> lanesOf(typename V::Reg v) {
    std::vector<T> out(sizeof v / sizeof(T));
    std::memcpy(out.data(), &v, sizeof v);
    return out;
}

template <class V, class T>
typename V::Reg fromLanes(const std::vector<T>& lanes) {
    typename V::Reg v;
    std::memcpy(&v, lanes.data(), sizeof v);
    return v;
}

inline int channel(uint32_t pixel, int c) { return static_cast<int>(pixel >> (8 * c) & 0xFF); }

// Three different channel values per word, so a lane that leaks into its
// neighbour shows: (v, v ^ 0xA5, 255 - v) as blue, green, red, garbage in byte 3.
inline uint32_t spreadChannels(int v) {
    return uint32_t(v) | uint32_t(v ^ 0xA5) << 8 | uint32_t(255 - v) << 16 | 0x5C000000u;
}

// Weights w0, w0 + 1, ... across the lanes, capped at 256.
template <class V>
std::vector<uint16_t> weightLanes(int w0) {
    std::vector<uint16_t> w(kLanes16<V>);
    for (int lane = 0; lane < kLanes16<V>; ++lane) w[lane] = static_cast<uint16_t>(std::min(w0 + lane, 256));
    return w;
}

// Every mix, for every channel pair and every weight: the split one from
// shifted inputs, and both from the sum of products, all lanes exact or each
// lane in the rounding its keep mask gives it (exact and split alternating).
template <class V>
void checkMixesForEveryInput() {
    std::vector<uint16_t> keepLanes(kLanes16<V>);
    for (int lane = 0; lane < kLanes16<V>; ++lane) keepLanes[lane] = lane % 3 == 1 ? 0xFF00 : 0xFFFF;
    const typename V::Reg keep = fromLanes<V>(keepLanes);
    for (int b = 0; b < 256; ++b)
        for (int d = 0; d < 256; ++d)
            for (int w0 = 0; w0 <= 256; w0 += kLanes16<V>) {
                const std::vector<uint16_t> weights = weightLanes<V>(w0);
                const typename V::Reg w = fromLanes<V>(weights);
                const auto split = lanesOf<V, uint16_t>(mixHigh<V>(V::set16(b << 8), V::set16(d << 8), w));
                const auto exact = lanesOf<V, uint16_t>(mixSum<V, false>(V::set16(b), V::set16(d), w, keep));
                const auto mixed = lanesOf<V, uint16_t>(mixSum<V, true>(V::set16(b), V::set16(d), w, keep));
                for (int lane = 0; lane < kLanes16<V>; ++lane) {
                    const int weight = weights[lane];
                    ASSERT_EQ(split[lane], mixSplit(b, d, weight)) << b << " " << d << " " << weight;
                    ASSERT_EQ(exact[lane] >> 8, mixExact(b, d, weight)) << b << " " << d << " " << weight;
                    ASSERT_EQ(mixed[lane] >> 8,
                              keepLanes[lane] == 0xFFFF ? mixExact(b, d, weight) : mixSplit(b, d, weight))
                        << b << " " << d << " " << weight << " lane " << lane;
                }
            }
}

// Alpha in byte 3 of each pixel, the other bytes busy.
template <class V>
typename V::Reg alphaPixels(int a0) {
    std::vector<uint32_t> pixels(sizeof(typename V::Reg) / 4);
    for (std::size_t p = 0; p < pixels.size(); ++p)
        pixels[p] = uint32_t((a0 + int(p)) & 0xFF) << 24 | (p % 2 == 0 ? 0xFFFFFFu : 0x123456u);
    return fromLanes<V>(pixels);
}

// Every pixel's weight in both 16-bit lanes of its 32-bit lane.
template <class V>
void checkWeightsForEveryAlphaAndOpacity() {
    constexpr int kPixels = static_cast<int>(sizeof(typename V::Reg) / 4);
    for (int opacity = 0; opacity <= 256; ++opacity) {
        const VectorWeights<V, Weighting::AlphaOpacity, Rounding::Split> split(opacity);
        const VectorWeights<V, Weighting::AlphaOpacity, Rounding::Exact> exact(opacity);
        const VectorWeights<V, Weighting::Alpha> alphaOnly(0);
        for (int a0 = 0; a0 < 256; a0 += kPixels) {
            const typename V::Reg pixels = alphaPixels<V>(a0);
            const auto splitLanes = lanesOf<V, uint16_t>(split.of(pixels));
            const auto exactLanes = lanesOf<V, uint16_t>(exact.of(pixels));
            const auto alphaLanes = lanesOf<V, uint16_t>(alphaOnly.of(pixels));
            for (int lane = 0; lane < 2 * kPixels; ++lane) {
                const int a = (a0 + lane / 2) & 0xFF;
                ASSERT_EQ(splitLanes[lane], weightSplit(a, opacity)) << a << " " << opacity;
                ASSERT_EQ(exactLanes[lane], weightExact(a, opacity)) << a << " " << opacity;
                ASSERT_EQ(alphaLanes[lane], toWeight(a)) << a;
            }
        }
    }
}

template <class V, BlendMode Mode>
void checkBlendForEveryPair() {
    constexpr int kPixels = static_cast<int>(sizeof(typename V::Reg) / 4);
    for (int s = 0; s < 256; ++s)
        for (int d0 = 0; d0 < 256; d0 += kPixels) {
            std::vector<uint32_t> destination(kPixels);
            for (int p = 0; p < kPixels; ++p) destination[p] = spreadChannels((d0 + p) & 0xFF);
            const typename V::Reg sv = V::set32(spreadChannels(s));
            const typename V::Reg dv = fromLanes<V>(destination);
            const auto bytes = lanesOf<V, uint32_t>(VectorBlend<V, Mode>::bytes(sv, dv));
            const Channels<V> high = VectorBlend<V, Mode>::high(sv, dv, widenHigh<V>(dv));
            const auto even = lanesOf<V, uint16_t>(high.even);
            const auto odd = lanesOf<V, uint16_t>(high.odd);
            for (int p = 0; p < kPixels; ++p) {
                int expected[3];
                for (int c = 0; c < 3; ++c) {
                    expected[c] = blendChannel(Mode, channel(spreadChannels(s), c), channel(destination[p], c));
                    ASSERT_EQ(channel(bytes[p], c), expected[c])
                        << "mode " << int(Mode) << " s " << s << " pixel " << p;
                }
                // Blue and red in the even lanes, green and a zero byte 3 in the odd ones.
                ASSERT_EQ(even[2 * p], expected[0] << 8) << "mode " << int(Mode) << " s " << s << " pixel " << p;
                ASSERT_EQ(even[2 * p + 1], expected[2] << 8) << "mode " << int(Mode) << " s " << s << " pixel " << p;
                ASSERT_EQ(odd[2 * p], expected[1] << 8) << "mode " << int(Mode) << " s " << s << " pixel " << p;
                ASSERT_EQ(odd[2 * p + 1], 0) << "mode " << int(Mode) << " s " << s << " pixel " << p;
            }
        }
}

template <class V>
void checkEveryBlendForEveryPair() {
    checkBlendForEveryPair<V, BlendMode::Normal>();
    checkBlendForEveryPair<V, BlendMode::Add>();
    checkBlendForEveryPair<V, BlendMode::Subtract>();
    checkBlendForEveryPair<V, BlendMode::Multiply>();
    checkBlendForEveryPair<V, BlendMode::InverseMultiply>();
}

// A whole pixel under both roundings, as the scalar path computes it, bytes
// 0-3 of the result included.
template <class V, BlendMode Mode, Weighting W, Rounding R>
void checkComposeMatchesScalar(std::mt19937& random) {
    constexpr int kPixels = static_cast<int>(sizeof(typename V::Reg) / 4);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint32_t> s(kPixels), d(kPixels);
        for (int p = 0; p < kPixels; ++p) {
            s[p] = static_cast<uint32_t>(random());
            d[p] = static_cast<uint32_t>(random());
            if (round % 3 == 0) s[p] |= 0xFF000000u;  // opaque alphas too
        }
        const int weight = static_cast<int>(random() % 257);
        const VectorWeights<V, kStoredWeighting<W>, R> weights(weight);
        const typename V::Reg sv = fromLanes<V>(s);
        const auto result = lanesOf<V, uint32_t>(compose<V, Mode, W, R>(sv, fromLanes<V>(d), weights.of(sv)));
        for (int p = 0; p < kPixels; ++p)
            ASSERT_EQ(result[p], (composeWord<Mode, W, R>(s[p], d[p], weight)))
                << "mode " << int(Mode) << " weighting " << int(W) << " rounding " << int(R) << " pixel " << p;
    }
}

// Pixels in both roundings in one register, as a narrow row draws them: each
// pixel with its own rounding's weight and keep mask, against the scalar path
// in that rounding.
template <class V, BlendMode Mode, Weighting W>
void checkPerPixelRoundingMatchesScalar(std::mt19937& random) {
    constexpr int kPixels = static_cast<int>(sizeof(typename V::Reg) / 4);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint32_t> s(kPixels), d(kPixels), w(kPixels), keep(kPixels);
        std::vector<bool> split(kPixels);
        const int weight = static_cast<int>(random() % 257);
        for (int p = 0; p < kPixels; ++p) {
            s[p] = static_cast<uint32_t>(random());
            d[p] = static_cast<uint32_t>(random());
            split[p] = random() % 2 == 0;
            keep[p] = split[p] ? 0xFF00FF00u : 0xFFFFFFFFu;
        }
        const typename V::Reg sv = fromLanes<V>(s);
        const auto splitWeights = lanesOf<V, uint32_t>(VectorWeights<V, W, Rounding::Split>(weight).of(sv));
        const auto exactWeights = lanesOf<V, uint32_t>(VectorWeights<V, W, Rounding::Exact>(weight).of(sv));
        for (int p = 0; p < kPixels; ++p) w[p] = split[p] ? splitWeights[p] : exactWeights[p];
        const auto result = lanesOf<V, uint32_t>(
            composeFromSums<V, Mode, true>(sv, fromLanes<V>(d), fromLanes<V>(w), fromLanes<V>(keep)));
        for (int p = 0; p < kPixels; ++p) {
            const uint32_t expected = split[p] ? composeWord<Mode, W, Rounding::Split>(s[p], d[p], weight)
                                               : composeWord<Mode, W, Rounding::Exact>(s[p], d[p], weight);
            ASSERT_EQ(result[p], expected) << "mode " << int(Mode) << " weighting " << int(W) << " pixel " << p
                                           << (split[p] ? " (split)" : " (exact)");
        }
    }
}

template <class V, BlendMode Mode, Rounding R>
void checkComposeOfMode(std::mt19937& random) {
    checkComposeMatchesScalar<V, Mode, Weighting::None, R>(random);
    checkComposeMatchesScalar<V, Mode, Weighting::Constant, R>(random);
    checkComposeMatchesScalar<V, Mode, Weighting::Alpha, R>(random);
    checkComposeMatchesScalar<V, Mode, Weighting::AlphaOpacity, R>(random);
}

template <class V, Rounding R>
void checkComposeOfEveryMode(std::mt19937& random) {
    checkComposeOfMode<V, BlendMode::Normal, R>(random);
    checkComposeOfMode<V, BlendMode::Add, R>(random);
    checkComposeOfMode<V, BlendMode::Subtract, R>(random);
    checkComposeOfMode<V, BlendMode::Multiply, R>(random);
    checkComposeOfMode<V, BlendMode::InverseMultiply, R>(random);
}

template <class V, BlendMode Mode>
void checkPerPixelRoundingOfMode(std::mt19937& random) {
    checkPerPixelRoundingMatchesScalar<V, Mode, Weighting::Constant>(random);
    checkPerPixelRoundingMatchesScalar<V, Mode, Weighting::Alpha>(random);
    checkPerPixelRoundingMatchesScalar<V, Mode, Weighting::AlphaOpacity>(random);
}

template <class V>
void checkComposeOfEveryMember() {
    std::mt19937 random(3);
    checkComposeOfEveryMode<V, Rounding::Exact>(random);
    checkComposeOfEveryMode<V, Rounding::Split>(random);
    checkPerPixelRoundingOfMode<V, BlendMode::Normal>(random);
    checkPerPixelRoundingOfMode<V, BlendMode::Add>(random);
    checkPerPixelRoundingOfMode<V, BlendMode::Subtract>(random);
    checkPerPixelRoundingOfMode<V, BlendMode::Multiply>(random);
    checkPerPixelRoundingOfMode<V, BlendMode::InverseMultiply>(random);
}

// read(p) of a group against the scalar reader, pixel by pixel.
template <class V, PixelFormat Format>
void checkGroupReader(std::mt19937& random) {
    std::vector<uint8_t> bytes(8 * 4 + 16);
    for (int round = 0; round < 100; ++round) {
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        const Group<V> group = VectorReader<V, Format>::read(bytes.data());
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ((lanesOf<V, uint32_t>(group.reg[i / V::kPixels])[i % V::kPixels]),
                      SourceReader<Format>::read(bytes.data() + i * SourceReader<Format>::kBytes))
                << "format " << int(Format) << " pixel " << i;
    }
}

template <class V>
void checkGroupReaders() {
    std::mt19937 random(5);
    checkGroupReader<V, PixelFormat::Gray8>(random);
    checkGroupReader<V, PixelFormat::Bgr24>(random);
    checkGroupReader<V, PixelFormat::GrayAlpha16>(random);
    checkGroupReader<V, PixelFormat::Bgra32>(random);
    checkGroupReader<V, PixelFormat::Bgrx32>(random);
}

}  // namespace

}  // namespace tessary::kernels::checks

// The checks every policy passes, as tests that skip where the processor
// lacks the instruction set. Use outside the target region: a test body
// compiled for the instruction set could use it before the skip.
#define TESSARY_VECTOR_POLICY_TESTS(Suite, V, path)                                                          \
    TEST(Suite, MixesMatchTheOracleForEveryInput) {                                                          \
        if (!isKernelPathSupported(path)) GTEST_SKIP() << "the processor lacks " << getKernelPathName(path); \
        ::tessary::kernels::checks::checkMixesForEveryInput<V>();                                            \
    }                                                                                                        \
    TEST(Suite, PerPixelWeightsForEveryAlphaAndOpacity) {                                                    \
        if (!isKernelPathSupported(path)) GTEST_SKIP() << "the processor lacks " << getKernelPathName(path); \
        ::tessary::kernels::checks::checkWeightsForEveryAlphaAndOpacity<V>();                                \
    }                                                                                                        \
    TEST(Suite, EveryBlendMatchesTheOracleOnEveryPair) {                                                     \
        if (!isKernelPathSupported(path)) GTEST_SKIP() << "the processor lacks " << getKernelPathName(path); \
        ::tessary::kernels::checks::checkEveryBlendForEveryPair<V>();                                        \
    }                                                                                                        \
    TEST(Suite, EveryMemberComposesAsTheScalarPathInBothRoundings) {                                         \
        if (!isKernelPathSupported(path)) GTEST_SKIP() << "the processor lacks " << getKernelPathName(path); \
        ::tessary::kernels::checks::checkComposeOfEveryMember<V>();                                          \
    }
