// The sampling kernels of the SSE2 path (every x86-64 processor has SSE2).

#include "pixel/kernels/SampleKernel.h"
#include "pixel/kernels/SampleTables.h"
#include "pixel/kernels/VectorSamplePath.h"

namespace tessary::kernels {

constexpr SampleKernels kSse2SampleKernels = makeSampleKernels<VectorSamplePath<4>>();

}  // namespace tessary::kernels
