#pragma once
// Replaces the global operator new and delete of the test program that links
// CountingAllocator.cpp, counting the bytes live and the highest count since
// the last reset. libpng and zlib allocate through operator new in the loader,
// so the count covers everything a decode holds.

#include <cstddef>

namespace tessary::testing {

std::size_t liveBytes();
// The highest liveBytes() seen since the last resetPeakBytes().
std::size_t peakBytes();
void resetPeakBytes();

}  // namespace tessary::testing
