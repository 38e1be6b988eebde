// The AVX2 policy's building blocks against the per-channel oracle. Compiled
// for AVX2 like the kernels, with everything shared included first, outside
// the target region; the tests skip where the processor lacks AVX2.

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

TESSARY_TARGET_BEGIN("avx2")

#include "VectorOpsChecks.h"
#include "pixel/kernels/Avx2Vector.h"

TESSARY_TARGET_END()

namespace tessary::kernels {
namespace {

TESSARY_VECTOR_POLICY_TESTS(Avx2Ops, Avx2Vector, KernelPath::Avx2)

TEST(Avx2Ops, ReadersMatchTheScalarReaders) {
    if (!isKernelPathSupported(KernelPath::Avx2)) GTEST_SKIP() << "the processor lacks avx2";
    checks::checkGroupReaders<Avx2Vector>();
}

}  // namespace
}  // namespace tessary::kernels

#endif
