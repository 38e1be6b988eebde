#pragma once
// A manual-reset, wake-all event over an operating-system object, so that its
// failures are real ones with real error codes.

#include <cstdint>

#include <tessary/Export.h>

namespace tessary {

/// A manual-reset event: once set it stays signalled, waking every waiter,
/// until reset. Every operation may be called from any thread; the owner keeps
/// the event alive while others wait on it. Failures of the underlying system
/// object raise Win32Exception with its error code.
class TESSARY_API Event {
public:
    /// A timeout that waits without limit.
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    /// Creates a non-signalled event. Throws Win32Exception ("CreateEvent API
    /// failed in %s method.") when the object cannot be created.
    Event();
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    ///@{
    /// Signals or clears the event. Idempotent and safe against each other
    /// from any thread; throw Win32Exception ("SetEvent" or "ResetEvent API
    /// failed") if the system call fails.
    void set();
    void reset();
    ///@}

    /// True if the event is signalled within timeoutMs (kInfinite: no limit);
    /// 0 only tests the state. Does not reset it. Throws Win32Exception
    /// ("WaitForSingleObject API failed") if the wait fails.
    bool wait(uint32_t timeoutMs) const;

    /// Blocks until one of the events in [first, last) (non-empty) is signalled
    /// and returns the position of the earliest signalled one. An empty range
    /// can never be signalled and fails at once (Win32Exception, EINVAL).
    static int wait(const Event* const* first, const Event* const* last);

private:
    int handle_;
};

}  // namespace tessary
