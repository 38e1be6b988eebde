// The SSE2 policy's building blocks against the per-channel oracle.

#if defined(TESSARY_SIMD)

#include <gtest/gtest.h>

#include <tessary/pixel/KernelPath.h>
#include "VectorOpsChecks.h"
#include "pixel/kernels/Sse2Vector.h"

namespace tessary::kernels {
namespace {

TESSARY_VECTOR_POLICY_TESTS(Sse2Ops, Sse2Vector, KernelPath::Sse2)

TEST(Sse2Ops, ReadersMatchTheScalarReaders) { checks::checkGroupReaders<Sse2Vector>(); }

}  // namespace
}  // namespace tessary::kernels

#endif
