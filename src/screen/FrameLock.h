#pragma once
// The Screen's frame lock: re-entrant, and on its last release by a holder
// it gives its owner a word, while still held. The frame loop wakes itself
// there when the holder left something to draw, so that whoever changes the
// sprites under the lock, on whatever thread, never has to wake it.

#include <cstdint>

#include <tessary/platform/CriticalSection.h>

namespace tessary {

class FrameLock {
public:
    // Called with the lock held, just before a holder's last release. Must
    // not throw: it runs from guards' destructors.
    using ReleaseHook = void (*)(void* owner) noexcept;

    FrameLock(ReleaseHook hook, void* owner) : hook_(hook), owner_(owner) {}
    FrameLock(const FrameLock&) = delete;
    FrameLock& operator=(const FrameLock&) = delete;

    void lock() {
        lock_.lock();
        ++depth_;
    }
    bool try_lock() {
        if (!lock_.try_lock()) return false;
        ++depth_;
        return true;
    }
    void unlock() {
        // Only the holder reads or writes the depth.
        if (depth_ == 1) hook_(owner_);
        --depth_;
        lock_.unlock();
    }

private:
    CriticalSection lock_;
    uint32_t depth_ = 0;
    const ReleaseHook hook_;
    void* const owner_;
};

using FrameLockGuard = std::lock_guard<FrameLock>;

}  // namespace tessary
