#pragma once
// The re-entrant lock that guards the Screen's and the Scene's shared state,
// always held through a scope guard.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include <tessary/Export.h>
#include <tessary/platform/CpuRelax.h>

namespace tessary {

/// A re-entrant lock (a thread may take it again while it holds it) that
/// spins briefly before it sleeps. Meets the standard Lockable requirements;
/// hold it through CriticalSectionGuard.
class TESSARY_API CriticalSection {
public:
    /// Tries before a contended lock() sleeps. Like a desktop critical section
    /// with a spin count, a contended lock is retried for a while before the
    /// thread sleeps: the render workers hold their locks for a microsecond or
    /// two (one presentation), far less than it takes to put a thread to sleep
    /// and wake it again.
    static constexpr uint32_t kSpinCount = 1000;

    /// Unlocked.
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    /// Blocks until the lock is held by the calling thread.
    void lock() {
        const std::thread::id self = std::this_thread::get_id();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        // The spin reads the owner and tries the lock only when it looks
        // free: a failed attempt would take the lock's cache line from its
        // holder on every round.
        for (uint32_t i = 0; i < kSpinCount; ++i) {
            if (owner_.load(std::memory_order_relaxed) == std::thread::id() && mutex_.try_lock()) {
                own(self);
                return;
            }
            cpuRelax();
        }
        mutex_.lock();
        own(self);
    }

    /// Takes the lock if that needs no wait; true when it did.
    bool try_lock() {
        const std::thread::id self = std::this_thread::get_id();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return true;
        }
        if (!mutex_.try_lock()) return false;
        own(self);
        return true;
    }

    /// Releases one level of the calling thread's hold.
    void unlock() {
        if (--depth_ > 0) return;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }

private:
    void own(std::thread::id self) {
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }

    std::mutex mutex_;
    // Only the holder writes these; another thread reads the owner only to
    // learn that it is not the holder, or that the lock looks free.
    std::atomic<std::thread::id> owner_{};
    uint32_t depth_ = 0;
};

/// Holds a CriticalSection for its scope.
using CriticalSectionGuard = std::lock_guard<CriticalSection>;

}  // namespace tessary
