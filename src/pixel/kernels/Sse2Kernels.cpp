// The kernel tables of the SSE2 path (every x86-64 processor has SSE2).

#include "pixel/kernels/KernelFamilies.h"
#include "pixel/kernels/KernelTables.h"
#include "pixel/kernels/Sse2Vector.h"
#include "pixel/kernels/VectorPath.h"

namespace tessary::kernels {

constexpr KernelTables kSse2Kernels = makeKernelTables<VectorPath<Sse2Vector>>();

}  // namespace tessary::kernels
