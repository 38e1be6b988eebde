// The sampling kernels of the portable path.

#include "pixel/kernels/PortableSamplePath.h"
#include "pixel/kernels/SampleKernel.h"
#include "pixel/kernels/SampleTables.h"

namespace tessary::kernels {

constexpr SampleKernels kPortableSampleKernels = makeSampleKernels<PortableSamplePath>();

}  // namespace tessary::kernels
