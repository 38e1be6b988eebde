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

// Makes the allocation that comes `later` allocations from now (0: the next
// one) fail as if memory had run out, once; the plain forms throw
// std::bad_alloc, the nothrow forms return null.
void failAllocationAfter(long later);
// True when the failure armed last has happened.
bool armedFailureHappened();
// Disarms a failure that has not happened yet.
void disarmFailure();

}  // namespace tessary::testing
