#pragma once
// The re-entrant lock that guards the Screen's and the Scene's shared state,
// always held through a scope guard.

#include <cstdint>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <tessary/Export.h>
#endif

namespace tessary {

/// A re-entrant lock (a thread may take it again while it holds it) that
/// spins briefly before it sleeps. Meets the standard Lockable requirements;
/// hold it through CriticalSectionGuard.
class TESSARY_API CriticalSection {
public:
    /// Tries before a contended lock() sleeps. Like a desktop critical section
    /// with a spin count, a contended lock is retried for a while before the
    /// thread sleeps: the render workers hold their locks for a microsecond or
    /// two (the next band, one presentation), far less than it takes to put a
    /// thread to sleep and wake it again.
    static constexpr uint32_t kSpinCount = 1000;

    /// Unlocked.
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    /// Blocks until the lock is held by the calling thread.
    void lock() {
        for (uint32_t i = 0; i < kSpinCount; ++i) {
            if (mutex_.try_lock()) return;
            pause();
        }
        mutex_.lock();
    }
    /// Takes the lock if that needs no wait; true when it did.
    bool try_lock() { return mutex_.try_lock(); }
    /// Releases one level of the calling thread's hold.
    void unlock() { mutex_.unlock(); }

private:
    // Lets the other hardware thread of the core run while this one waits.
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }

    std::recursive_mutex mutex_;
};

/// Holds a CriticalSection for its scope.
using CriticalSectionGuard = std::lock_guard<CriticalSection>;

}  // namespace tessary
