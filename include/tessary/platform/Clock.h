#pragma once
// The millisecond clock used for pacing: monotonic, unsigned 32-bit, wrapping
// about every 49.7 days. And the microsecond clock for intervals shorter than
// a millisecond, such as one pass of a fast frame loop.

#include <cstdint>

#include <tessary/Export.h>

namespace tessary {

/// Milliseconds since an arbitrary start: monotonic, unsigned 32-bit, wrapping
/// about every 49.7 days. Any thread may call it.
TESSARY_API uint32_t timeGetTime();

/// Monotonic microseconds since an arbitrary start; 64 bits never wrap. Any
/// thread may call it.
TESSARY_API uint64_t getMicrosecondTime();

}  // namespace tessary
