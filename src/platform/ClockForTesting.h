#pragma once
// Seams through which tests drive the clocks of <tessary/platform/Clock.h>.
// Not installed and not exported: tests reach them through the static library.

#include <cstdint>

namespace tessary {

/// A replacement for the millisecond clock.
using ClockSource = uint32_t (*)();
/// While a source is set, timeGetTime() returns what it returns. nullptr
/// restores the real clock. Safe to call from any thread.
void setClockSourceForTesting(ClockSource source);

/// A replacement for the microsecond clock.
using MicrosecondClockSource = uint64_t (*)();
/// The same seam as setClockSourceForTesting(), for getMicrosecondTime().
void setMicrosecondClockSourceForTesting(MicrosecondClockSource source);

}  // namespace tessary
