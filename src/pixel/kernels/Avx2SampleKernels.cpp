// The sampling kernels of the AVX2 path. As for the blit kernels, only
// the code inside the target region is compiled for it, and everything shared
// with the other paths is included first, outside the region.

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include <tessary/pixel/PixelFormat.h>
#include <tessary/pixel/TransformedBlit.h>
#include "pixel/kernels/PixelWord.h"
#include "pixel/kernels/PortableSamplePath.h"
#include "pixel/kernels/SampleOps.h"
#include "pixel/kernels/SampleTables.h"
#include "pixel/kernels/SourceReader.h"

#include "pixel/kernels/TargetIsa.h"

TESSARY_TARGET_BEGIN("avx2")

#include "pixel/kernels/SampleKernel.h"
#include "pixel/kernels/VectorSamplePath.h"

TESSARY_TARGET_END()

namespace tessary::kernels {

constexpr SampleKernels kAvx2SampleKernels = makeSampleKernels<VectorSamplePath<8>>();

}  // namespace tessary::kernels
