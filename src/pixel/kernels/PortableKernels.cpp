// The kernel tables of the portable path.

#include "pixel/kernels/KernelFamilies.h"
#include "pixel/kernels/KernelTables.h"
#include "pixel/kernels/PortablePath.h"

namespace tessary::kernels {

constexpr KernelTables kPortableKernels = makeKernelTables<PortablePath>();

}  // namespace tessary::kernels
