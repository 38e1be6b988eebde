#pragma once
// A file written under a temporary name beside its target and renamed over the
// target only once it is complete and on disk, so that readers of the target
// see either the old file or the whole new one, never a partial one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tessary {

class ReplacingFileWriter {
public:
    // Creates the temporary file in the target's directory, hidden and with a
    // short name of its own (so a target name near the length limit still
    // fits), mode 0666 less the umask like any new file. Throws
    // Win32Exception "open API failed" with the errno.
    explicit ReplacingFileWriter(std::string target);
    // Without a commit the temporary file is removed.
    ~ReplacingFileWriter();

    ReplacingFileWriter(const ReplacingFileWriter&) = delete;
    ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

    // Buffered: small pieces cost no system call each. Throws Win32Exception
    // "write API failed" (named after flush) with the errno.
    void write(const void* data, std::size_t size);

    // Flushes, syncs, closes and renames over the target. Throws
    // Win32Exception ("write", "fsync", "close" or "rename" API failed) with
    // the errno; the target is untouched then.
    void commit();

private:
    void flush();
    void closeFile();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
    std::unique_ptr<uint8_t[]> buffer_;
    std::size_t buffered_ = 0;
};

}  // namespace tessary
