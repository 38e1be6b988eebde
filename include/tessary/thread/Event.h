#pragma once
// A manual-reset, wake-all event over an operating-system object, so that its
// failures are real ones with real error codes.

#include <cstdint>

#include <tessary/Export.h>

namespace tessary {

class TESSARY_API Event {
public:
    // Waits without limit.
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    // Non-signalled. Throws Win32Exception ("CreateEvent API failed in %s
    // method.") with the system's error code when the object cannot be created.
    Event();
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Both are idempotent and safe against each other from any thread.
    void set();
    void reset();

    // True if the event is signalled within timeoutMs; 0 only tests the state.
    bool wait(uint32_t timeoutMs) const;

    // Blocks until one of the events in [first, last) (non-empty) is signalled
    // and returns the position of the earliest signalled one. An empty range
    // can never be signalled and fails at once (Win32Exception, EINVAL).
    static int wait(const Event* const* first, const Event* const* last);

    // Operations, to be or-ed together, that setFailureForTesting can make fail.
    enum Operation : uint32_t { kSetOperation = 1, kResetOperation = 2, kWaitOperation = 4 };
    // Tests make the system refuse event operations through this seam: while
    // `operations` is non-zero, each of them on any Event of the process
    // raises the Win32Exception of its failure, with `errorCode`, and changes
    // nothing. 0 restores the system's own behaviour.
    static void setFailureForTesting(uint32_t operations, int errorCode);

private:
    int handle_;
};

}  // namespace tessary
