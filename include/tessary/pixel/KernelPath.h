#pragma once
// Which instruction set the fill and blit kernels run on. Every path draws
// the same bytes; they differ only in speed. fill and blit without a path
// argument use getBestKernelPath().

#include <cstdint>

#include <tessary/Export.h>

namespace tessary {

/// The instruction set the fill and blit kernels run on. Every path draws the
/// same bytes; they differ only in speed.
enum class KernelPath : int32_t {
    Portable = 0,  // plain C++, any processor
    Sse2 = 1,      // x86-64 baseline
    Avx2 = 2,      // chosen at run time when the processor has it
};

/// The number of kernel paths.
constexpr int32_t kKernelPathCount = 3;

/// True when the path is built into this program and the processor runs it.
/// Any thread may ask.
TESSARY_API bool isKernelPathSupported(KernelPath path);

/// The fastest supported path, decided once from the processor's features.
TESSARY_API KernelPath getBestKernelPath();

/// The path's name in lower case ("sse2"), for reports; a static string.
TESSARY_API const char* getKernelPathName(KernelPath path);

}  // namespace tessary
