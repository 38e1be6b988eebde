#pragma once
// Replaces the global operator new and delete of the test program that links
// FailingAllocator.cpp, so that one chosen allocation fails: the k-th that
// any thread but the arming one makes after arming, that is, one made by the
// frame thread or a render worker while the test thread watches.

#include <cstdint>

namespace tessary::testing {

// Allocations made while one lives on a thread never count and never fail:
// for what a test's own callbacks allocate on the frame thread.
class SparedAllocations {
public:
    SparedAllocations();
    ~SparedAllocations();
    SparedAllocations(const SparedAllocations&) = delete;
    SparedAllocations& operator=(const SparedAllocations&) = delete;
};

// From now on the k-th allocation (k >= 1) of the other threads throws
// std::bad_alloc, once; the calling thread's allocations never fail.
void failAllocationOfOtherThreads(uint64_t k);
// No allocation fails any more.
void stopFailingAllocations();
// Allocations the other threads made since the last arming.
uint64_t getAllocationsOfOtherThreads();
// The armed allocation has failed.
bool hasAllocationFailed();

}  // namespace tessary::testing
