// The kernel tables of the AVX2 path. The program runs on any x86-64
// processor, so only the code below the target region is compiled for AVX2,
// and it runs only where the processor has AVX2. Everything shared
// with the other paths is included first, outside the region, so that no
// function two paths share is ever compiled with AVX2 instructions.

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include <tessary/pixel/ChannelMath.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/IImage.h>
#include <tessary/pixel/PixelFormat.h>
#include "pixel/kernels/ExactOps.h"
#include "pixel/kernels/KernelArea.h"
#include "pixel/kernels/KernelTables.h"
#include "pixel/kernels/PixelWord.h"
#include "pixel/kernels/SampleOps.h"
#include "pixel/kernels/SampleTables.h"
#include "pixel/kernels/SourceReader.h"
#include "pixel/kernels/SourceView.h"
#include "pixel/kernels/StoreRun.h"

#include "pixel/kernels/TargetIsa.h"

TESSARY_TARGET_BEGIN("avx2")

// Templates only: instantiated here for the AVX2 policy, they are this path's own.
#include "pixel/kernels/Avx2Vector.h"
#include "pixel/kernels/BlitKernel.h"
#include "pixel/kernels/FillKernel.h"
#include "pixel/kernels/KernelFamilies.h"
#include "pixel/kernels/RowTraversal.h"
#include "pixel/kernels/VectorOps.h"
#include "pixel/kernels/VectorPath.h"

TESSARY_TARGET_END()

namespace tessary::kernels {

// The kernels carry the AVX2 target of their templates' definitions above;
// the table itself is plain data, read on any processor.
constexpr KernelTables kAvx2Kernels = makeKernelTables<VectorPath<Avx2Vector>>();

}  // namespace tessary::kernels
