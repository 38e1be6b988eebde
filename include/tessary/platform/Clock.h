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

/// A replacement for the millisecond clock, for tests.
using ClockSource = uint32_t (*)();
/// Tests drive time through this seam: while a source is set, timeGetTime()
/// returns what it returns. nullptr restores the real clock. Safe to call from
/// any thread.
TESSARY_API void setClockSourceForTesting(ClockSource source);

/// Monotonic microseconds since an arbitrary start; 64 bits never wrap. Any
/// thread may call it.
TESSARY_API uint64_t getMicrosecondTime();

/// A replacement for the microsecond clock, for tests.
using MicrosecondClockSource = uint64_t (*)();
/// The same seam as setClockSourceForTesting(), for getMicrosecondTime().
TESSARY_API void setMicrosecondClockSourceForTesting(MicrosecondClockSource source);

}  // namespace tessary
