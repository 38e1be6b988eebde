#pragma once
// The seam through which tests make the system refuse event operations.
// Not installed and not exported: tests reach it through the static library.

#include <cstdint>

namespace tessary {

/// Operations of tessary::Event, to be or-ed together, that
/// setEventFailureForTesting() can make fail.
enum EventOperationForTesting : uint32_t {
    kEventSetOperation = 1,
    kEventResetOperation = 2,
    kEventWaitOperation = 4,
};

/// While `operations` is non-zero, each of them on any Event of the process
/// raises the Win32Exception of its failure, with `errorCode`, and changes
/// nothing. 0 restores the system's own behaviour.
void setEventFailureForTesting(uint32_t operations, int errorCode);

}  // namespace tessary
