#include <tessary/io/FileStreamReader.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include <tessary/thread/Exception.h>

namespace tessary {

namespace {

static_assert(sizeof(off_t) >= sizeof(int64_t), "file positions need a 64-bit off_t");

// The errno of a failed call, taken before anything else can change it.
[[noreturn]] void throwSystemError(int error, const char* format, const char* method) {
    throw Win32Exception(static_cast<uint32_t>(error), formatMessage(format, method));
}

int toWhence(SeekOrigin origin) {
    switch (origin) {
        case SeekOrigin::Begin: return SEEK_SET;
        case SeekOrigin::End: return SEEK_END;
        case SeekOrigin::Current: break;
    }
    return SEEK_CUR;
}

}  // namespace

FileStreamReader::FileStreamReader(const char* path) : buffer_(new uint8_t[kBufferBytes]) {
    static const char* const kMethod = "tessary::FileStreamReader::FileStreamReader";
    static const char* const kFormat = "CreateFileA API failed in %s method.";
    // O_NONBLOCK keeps a FIFO or a device from blocking the open; such files
    // are refused below, and for a regular file the flag is cleared again.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throwSystemError(errno, kFormat, kMethod);
    int error = 0;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error = errno;
    } else if (S_ISDIR(status.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(status.st_mode)) {
        error = EINVAL;
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
    }
    if (error != 0) {
        ::close(fd);
        throwSystemError(error, kFormat, kMethod);
    }
    fd_ = fd;
}

FileStreamReader::~FileStreamReader() { ::close(fd_); }

std::size_t FileStreamReader::readImpl(void* buffer, std::size_t size) {
    if (size == 0) return 0;
    auto* destination = static_cast<uint8_t*>(buffer);
    std::size_t delivered = takeBuffered(destination, size);
    while (delivered < size) {
        const std::size_t remaining = size - delivered;
        std::size_t count = 0;
        if (remaining >= kBufferBytes) {
            // Large requests skip the copy through the buffer.
            count = readFromFile(destination + delivered, remaining);
        } else if (refill()) {
            count = takeBuffered(destination + delivered, remaining);
        }
        // Nothing read means the position is at or past the end (or the file
        // shrank under us): stop rather than ask again for ever.
        if (count == 0) break;
        delivered += count;
    }
    return delivered;
}

std::size_t FileStreamReader::readFromFile(uint8_t* destination, std::size_t size) {
    // One call may ask for at most SSIZE_MAX bytes; the caller asks again.
    constexpr std::size_t kLargestCall = static_cast<std::size_t>(std::numeric_limits<ssize_t>::max());
    for (;;) {
        const ssize_t count = ::read(fd_, destination, std::min(size, kLargestCall));
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR)
            throwSystemError(errno, "ReadFile API failed in %s method.", "tessary::FileStreamReader::readImpl");
    }
}

bool FileStreamReader::refill() {
    const std::size_t count = readFromFile(buffer_.get(), kBufferBytes);
    bufferedBegin_ = 0;
    bufferedEnd_ = count;
    return count > 0;
}

std::size_t FileStreamReader::takeBuffered(uint8_t* destination, std::size_t size) {
    const std::size_t count = std::min(size, bufferedEnd_ - bufferedBegin_);
    std::memcpy(destination, buffer_.get() + bufferedBegin_, count);
    bufferedBegin_ += count;
    return count;
}

void FileStreamReader::dropBuffered(const char* method) {
    const auto unread = static_cast<off_t>(bufferedEnd_ - bufferedBegin_);
    if (unread != 0 && ::lseek(fd_, -unread, SEEK_CUR) < 0)
        throwSystemError(errno, "SetFilePointer API failed in %s method.", method);
    bufferedBegin_ = bufferedEnd_ = 0;
}

std::size_t FileStreamReader::skipImpl(std::size_t count) {
    const int64_t before = getCursorImpl();
    const uint64_t widened = std::min<uint64_t>(count, uint64_t(std::numeric_limits<int64_t>::max()));
    seekImpl(static_cast<int64_t>(widened), SeekOrigin::Current);
    const int64_t after = getCursorImpl();
    if (after < before)
        throw IoException(formatMessage("Invalid seek position in %s method.", "tessary::FileStreamReader::skipImpl"));
    return static_cast<std::size_t>(static_cast<uint64_t>(after - before));
}

bool FileStreamReader::isEofImpl() { return getCursorImpl() == getLengthImpl(); }

void FileStreamReader::seekImpl(int64_t distance, SeekOrigin origin) {
    // The file's position runs ahead of the reader's by the unread buffered
    // bytes; bring the two together so that Current counts from the reader's.
    dropBuffered("tessary::FileStreamReader::seekImpl");
    if (::lseek(fd_, static_cast<off_t>(distance), toWhence(origin)) < 0)
        throwSystemError(errno, "SetFilePointer API failed in %s method.", "tessary::FileStreamReader::seekImpl");
}

int64_t FileStreamReader::getCursorImpl() {
    const off_t position = ::lseek(fd_, 0, SEEK_CUR);
    if (position < 0)
        throwSystemError(errno, "SetFilePointer API failed in %s method.", "tessary::FileStreamReader::getCursorImpl");
    return static_cast<int64_t>(position) - static_cast<int64_t>(bufferedEnd_ - bufferedBegin_);
}

int64_t FileStreamReader::getLengthImpl() {
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
        throwSystemError(errno, "GetFileSizeEx API failed in %s method.", "tessary::FileStreamReader::getLengthImpl");
    return static_cast<int64_t>(status.st_size);
}

}  // namespace tessary
