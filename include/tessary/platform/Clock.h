#pragma once
// The millisecond clock used for pacing: monotonic, unsigned 32-bit, wrapping
// about every 49.7 days. And the microsecond clock for intervals shorter than
// a millisecond, such as one pass of a fast frame loop.

#include <cstdint>

#include <tessary/Export.h>

namespace tessary {

TESSARY_API uint32_t timeGetTime();

// Tests drive time through this seam: while a source is set, timeGetTime()
// returns what it returns. nullptr restores the real clock. Safe to call from
// any thread.
using ClockSource = uint32_t (*)();
TESSARY_API void setClockSourceForTesting(ClockSource source);

// Monotonic microseconds since an arbitrary start; 64 bits never wrap.
TESSARY_API uint64_t getMicrosecondTime();

// The same seam for getMicrosecondTime().
using MicrosecondClockSource = uint64_t (*)();
TESSARY_API void setMicrosecondClockSourceForTesting(MicrosecondClockSource source);

}  // namespace tessary
