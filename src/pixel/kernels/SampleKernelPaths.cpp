// The sampling kernels of each path, by path.

#include <tessary/pixel/KernelPath.h>
#include "pixel/kernels/SampleTables.h"

namespace tessary::kernels {

const SampleKernels& getSampleKernels(KernelPath path) {
#if defined(TESSARY_SIMD)
    // Each vector path has its own table; Portable falls through to the portable one.
    switch (path) {
        case KernelPath::Sse2: return kSse2SampleKernels;
        case KernelPath::Avx2: return kAvx2SampleKernels;
        case KernelPath::Avx512: return kAvx512SampleKernels;
        case KernelPath::Portable: break;
    }
#else
    // Without SIMD only the portable table exists, whatever path is asked for.
    static_cast<void>(path);
#endif
    return kPortableSampleKernels;
}

}  // namespace tessary::kernels
