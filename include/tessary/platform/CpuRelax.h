#pragma once
// The pause between two reads of a busy wait.

namespace tessary {

/// Lets the other hardware thread of the core run, and saves power, while
/// this one polls memory that another processor is about to write.
inline void cpuRelax() {
    // The builtin is the PAUSE instruction itself: no intrinsics header, which
    // would cost every program that includes the Screen a large parse.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    __builtin_ia32_pause();
#endif
}

}  // namespace tessary
