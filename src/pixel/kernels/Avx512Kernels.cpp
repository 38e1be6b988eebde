// The kernel tables of the AVX-512 path (F, BW and VL). The program runs on
// any x86-64 processor, so only the code inside the target region is
// compiled for AVX-512, and it runs only where the processor and the
// operating system support it. Everything shared with the other paths is
// included first, outside the region, so that no function two paths share is
// ever compiled with AVX-512 instructions.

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

TESSARY_TARGET_BEGIN("avx512f,avx512bw,avx512vl")

// Templates, and the policies only this path uses: instantiated here, they are this path's own.
#include "pixel/kernels/Avx512Path.h"
#include "pixel/kernels/Avx512Vector.h"
#include "pixel/kernels/BlitKernel.h"
#include "pixel/kernels/FillKernel.h"
#include "pixel/kernels/KernelFamilies.h"
#include "pixel/kernels/RowTraversal.h"
#include "pixel/kernels/VectorOps.h"

TESSARY_TARGET_END()

namespace tessary::kernels {

// The kernels carry the AVX-512 target of their definitions above; the table
// itself is plain data, read on any processor.
constexpr KernelTables kAvx512Kernels = makeKernelTables<Avx512Path>();

}  // namespace tessary::kernels
