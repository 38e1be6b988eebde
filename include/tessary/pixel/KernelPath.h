#pragma once
// Which instruction set the fill and blit kernels run on. Every path draws
// the same bytes; they differ only in speed. fill and blit without a path
// argument use the active path, which starts as the path the environment
// variable TESSARY_KERNEL_PATH names, or getBestKernelPath().

#include <cstdint>

#include <tessary/Export.h>

namespace tessary {

/// The instruction set the fill and blit kernels run on. Every path draws the
/// same bytes; they differ only in speed.
enum class KernelPath : int32_t {
    Portable = 0,  ///< Plain C++, any processor.
    Sse2 = 1,      ///< The x86-64 baseline.
    Avx2 = 2,      ///< Chosen at run time when the processor has it.
    Avx512 = 3,    ///< AVX-512 F, BW and VL, when the processor and the operating system support them.
};

/// The number of kernel paths.
constexpr int32_t kKernelPathCount = 4;

/// True when the path is built into this program and the processor runs it.
/// Any thread may ask; the processor is asked once, later calls look the
/// answer up.
TESSARY_API bool isKernelPathSupported(KernelPath path);

/// The fastest supported path, decided once from the processor's features.
TESSARY_API KernelPath getBestKernelPath();

/// The path fill and blit take when none is named. It starts as the path the
/// environment variable TESSARY_KERNEL_PATH names ("portable", "sse2", "avx2"
/// or "avx512", as getKernelPathName() spells them), so that any program can
/// be run on each path without being rebuilt; unset or empty, as
/// getBestKernelPath(). The variable is read once, when the path is first
/// needed. A name that is not one of these, or a path this processor does not
/// run, is reported on standard error, once, and the best path is taken.
TESSARY_API KernelPath getActiveKernelPath();

/// Selects the path fill and blit take when none is named, for tests and
/// benchmarks; throws std::invalid_argument for a path that is not supported.
/// The choice is process-wide: make it before drawing starts, not while other
/// threads draw.
TESSARY_API void setActiveKernelPath(KernelPath path);

/// The path's name in lower case ("portable", "sse2", "avx2", "avx512";
/// "unknown" for a code outside the enum), for reports; a static string.
TESSARY_API const char* getKernelPathName(KernelPath path);

}  // namespace tessary
