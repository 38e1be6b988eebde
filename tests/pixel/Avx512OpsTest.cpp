// The AVX-512 path's two policies against the per-channel oracle, and its
// masked reads of every pixel count. Compiled for AVX-512 like the kernels,
// with everything shared included first, outside the target region; the
// tests skip where the processor or the operating system lacks AVX-512.

#if defined(TESSARY_SIMD)

#include <gtest/gtest.h>

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <tessary/pixel/ChannelMath.h>
#include <tessary/pixel/KernelPath.h>
#include <tessary/pixel/PixelFormat.h>
#include "pixel/kernels/ExactOps.h"
#include "pixel/kernels/KernelArea.h"
#include "pixel/kernels/PixelWord.h"
#include "pixel/kernels/SourceReader.h"

#include "pixel/kernels/TargetIsa.h"

TESSARY_TARGET_BEGIN("avx512f,avx512bw,avx512vl")

#include "VectorOpsChecks.h"
#include "pixel/kernels/Avx512Vector.h"

namespace tessary::kernels {
namespace {

// count pixels read with a byte mask: each as the scalar reader reads it, the
// lanes past them zero (masked bytes are not read, so a source may end there).
template <class V, PixelFormat Format>
void checkMaskedRead(std::mt19937& random) {
    constexpr int kPixels = static_cast<int>(sizeof(typename V::Reg) / 4);
    for (int count = 1; count <= kPixels; ++count) {
        std::vector<uint8_t> bytes(static_cast<std::size_t>(count * bytesPerPixel(Format)));
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        const auto lanes = checks::lanesOf<V, uint32_t>(readPixels<V, Format>(bytes.data(), count));
        for (int i = 0; i < kPixels; ++i)
            ASSERT_EQ(lanes[i], i < count ? SourceReader<Format>::read(bytes.data() + i * bytesPerPixel(Format)) : 0u)
                << "format " << int(Format) << " count " << count << " pixel " << i;
    }
}

// count pixels into lanes first .. first + count - 1, the base pointing where
// lane 0's pixel would lie: the bytes before the first pixel are not read.
template <PixelFormat Format>
void checkReadsIntoLanes(std::mt19937& random) {
    constexpr int kBytes = bytesPerPixel(Format);
    for (int first = 0; first < 8; ++first)
        for (int count = 1; first + count <= 8; ++count) {
            std::vector<uint8_t> bytes(static_cast<std::size_t>(count * kBytes));
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
            const auto lanes = checks::lanesOf<Avx512Half, uint32_t>(
                readPixelsInto<Format>(backBy(bytes.data(), first * kBytes), first, count));
            for (int i = 0; i < 8; ++i) {
                const bool inRun = i >= first && i < first + count;
                ASSERT_EQ(lanes[i], inRun ? SourceReader<Format>::read(bytes.data() + (i - first) * kBytes) : 0u)
                    << "format " << int(Format) << " first " << first << " count " << count << " lane " << i;
            }
        }
}

template <class V>
void checkMaskedReads() {
    std::mt19937 random(8);
    checkMaskedRead<V, PixelFormat::Gray8>(random);
    checkMaskedRead<V, PixelFormat::Bgr24>(random);
    checkMaskedRead<V, PixelFormat::GrayAlpha16>(random);
    checkMaskedRead<V, PixelFormat::Bgra32>(random);
    checkMaskedRead<V, PixelFormat::Bgrx32>(random);
}

}  // namespace
}  // namespace tessary::kernels

TESSARY_TARGET_END()

namespace tessary::kernels {
namespace {

TESSARY_VECTOR_POLICY_TESTS(Avx512HalfOps, Avx512Half, KernelPath::Avx512)
TESSARY_VECTOR_POLICY_TESTS(Avx512WideOps, Avx512Wide, KernelPath::Avx512)

TEST(Avx512HalfOps, ReadersMatchTheScalarReaders) {
    if (!isKernelPathSupported(KernelPath::Avx512)) GTEST_SKIP() << "the processor lacks avx512";
    checks::checkGroupReaders<Avx512Half>();
}

TEST(Avx512Ops, MaskedReadsOfEveryCountMatchTheScalarReaders) {
    if (!isKernelPathSupported(KernelPath::Avx512)) GTEST_SKIP() << "the processor lacks avx512";
    checkMaskedReads<Avx512Half>();
    checkMaskedReads<Avx512Wide>();
    std::mt19937 random(9);
    checkReadsIntoLanes<PixelFormat::Gray8>(random);
    checkReadsIntoLanes<PixelFormat::Bgr24>(random);
    checkReadsIntoLanes<PixelFormat::GrayAlpha16>(random);
    checkReadsIntoLanes<PixelFormat::Bgra32>(random);
    checkReadsIntoLanes<PixelFormat::Bgrx32>(random);
}

}  // namespace
}  // namespace tessary::kernels

#endif
