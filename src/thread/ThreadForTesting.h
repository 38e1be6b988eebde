#pragma once
// The seam through which tests make the system refuse new threads.
// Not installed and not exported: tests reach it through the static library.

namespace tessary {

/// While errorCode is non-zero, every Thread::start() in the process meets a
/// creation failure with that code. 0 restores the system's own creation.
void setThreadCreationFailureForTesting(int errorCode);

}  // namespace tessary
