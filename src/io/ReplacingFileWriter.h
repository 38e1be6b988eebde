#pragma once
// A file written under a temporary name beside its target and renamed over the
// target only once it is complete and on disk, so that readers of the target
// see either the old file or the whole new one, never a partial one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "io/SaveTemporaries.h"

namespace tessary {

class ReplacingFileWriter {
public:
    // target's symbolic links are followed: the file they end at is the one
    // replaced, and the links stay. An existing file's permission bits are
    // given to the new one; a new file gets 0666 less the umask. The
    // temporary file is made and the litter of killed saves to the same
    // target removed as SaveTemporary does. Throws Win32Exception ("open",
    // "readlink", "flock" or "fchmod" API failed) with the errno.
    explicit ReplacingFileWriter(const std::string& target);

    ReplacingFileWriter(const ReplacingFileWriter&) = delete;
    ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

    // Buffered: small pieces cost no system call each. Throws Win32Exception
    // "write API failed" (named after flush) with the errno.
    void write(const void* data, std::size_t size);

    // Flushes, syncs and renames over the target. Throws Win32Exception
    // ("write", "fsync" or "rename" API failed) with the errno; the target is
    // untouched then. Without a commit the temporary file is removed.
    void commit();

private:
    void flush();

    std::string target_;  // the links followed
    std::unique_ptr<SaveTemporary> temporary_;
    std::unique_ptr<uint8_t[]> buffer_;
    std::size_t buffered_ = 0;
};

}  // namespace tessary
