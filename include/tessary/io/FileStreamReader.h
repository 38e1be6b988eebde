#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <tessary/Export.h>
#include <tessary/io/IStreamReader.h>

namespace tessary {

/// A stream over a file opened read-only. Reads go through a buffer of
/// kBufferBytes, so that a caller reading a byte at a time (as libpng does in
/// places) costs one system call per buffer, not per byte; larger reads go
/// straight to the file. The length lives in the kernel's file object, and the
/// position is the file's less the buffered bytes not yet handed out.
///
/// Created by loadImageFile() and held by shared pointer; used by one thread at a
/// time. Failed system calls raise Win32Exception with their errno.
class TESSARY_API FileStreamReader : public IStreamReader {
public:
    /// The size of the read buffer.
    static constexpr std::size_t kBufferBytes = std::size_t{64} << 10;

    /// Opens an existing regular file for reading. Throws Win32Exception
    /// ("CreateFileA API failed in %s method.") with the system's error code
    /// when it cannot be opened (EISDIR for a directory, EINVAL for anything
    /// that is not a regular file).
    explicit FileStreamReader(const char* path);
    ~FileStreamReader() override;

    FileStreamReader(const FileStreamReader&) = delete;
    FileStreamReader& operator=(const FileStreamReader&) = delete;

protected:
    /// Delivers size bytes unless the file ends first. Beyond the end
    /// (reachable only by seek or skip) nothing is delivered and 0 is returned.
    std::size_t readImpl(void* buffer, std::size_t size) override;
    /// May move past the end; the full count is returned then.
    std::size_t skipImpl(std::size_t count) override;
    /// True exactly at the end; a position beyond it is not the end.
    bool isEofImpl() override;

    /// Positions past the end are accepted; before the start the call fails.
    void seekImpl(int64_t distance, SeekOrigin origin) override;
    int64_t getCursorImpl() override;
    int64_t getLengthImpl() override;

private:
    // One system call; returns the count, 0 at or past the end.
    std::size_t readFromFile(uint8_t* destination, std::size_t size);
    // Reads the next buffer's worth; false at or past the end.
    bool refill();
    std::size_t takeBuffered(uint8_t* destination, std::size_t size);
    // Moves the file's position back to the reader's and empties the buffer.
    void dropBuffered(const char* method);

    int fd_ = -1;
    std::unique_ptr<uint8_t[]> buffer_;
    std::size_t bufferedBegin_ = 0;  // next byte to hand out
    std::size_t bufferedEnd_ = 0;
};

}  // namespace tessary
