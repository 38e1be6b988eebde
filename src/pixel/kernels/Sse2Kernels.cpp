// The kernel tables of the SSE2 path (every x86-64 processor has SSE2).

#include "pixel/kernels/KernelFamilies.h"
#include "pixel/kernels/KernelTables.h"
#include "pixel/kernels/Sse2Vector.h"

namespace tessary::kernels {

constexpr KernelTables kSse2Kernels = makeKernelTables<Sse2Path>();

}  // namespace tessary::kernels
