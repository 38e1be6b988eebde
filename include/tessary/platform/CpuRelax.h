#pragma once
// The pause between two reads of a busy wait.

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tessary {

/// Lets the other hardware thread of the core run, and saves power, while
/// this one polls memory that another processor is about to write.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

}  // namespace tessary
