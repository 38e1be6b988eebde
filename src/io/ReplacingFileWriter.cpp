#include "io/ReplacingFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <tessary/thread/Exception.h>

namespace tessary {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{64} << 10;
// Names taken by files of other writers (or left by a crash) are passed over;
// this many in a row means something else is wrong.
constexpr int kNameAttempts = 100;

[[noreturn]] void throwSystemError(int error, const char* format, const char* method) {
    throw Win32Exception(static_cast<uint32_t>(error), formatMessage(format, method));
}

std::string temporaryNameFor(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    return directory + ".tessary-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

}  // namespace

ReplacingFileWriter::ReplacingFileWriter(std::string target)
    : target_(std::move(target)), buffer_(new uint8_t[kBufferBytes]) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temporary_ = temporaryNameFor(target_);
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0)
        throwSystemError(errno, "open API failed in %s method.", "tessary::ReplacingFileWriter::ReplacingFileWriter");
}

ReplacingFileWriter::~ReplacingFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temporary_.c_str());
}

void ReplacingFileWriter::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        if (buffered_ == kBufferBytes) flush();
        const std::size_t count = std::min(size, kBufferBytes - buffered_);
        std::memcpy(buffer_.get() + buffered_, bytes, count);
        buffered_ += count;
        bytes += count;
        size -= count;
    }
}

void ReplacingFileWriter::flush() {
    const uint8_t* next = buffer_.get();
    std::size_t left = buffered_;
    while (left > 0) {
        const ssize_t count = ::write(fd_, next, left);
        if (count < 0) {
            if (errno == EINTR) continue;
            throwSystemError(errno, "write API failed in %s method.", "tessary::ReplacingFileWriter::flush");
        }
        next += count;
        left -= static_cast<std::size_t>(count);
    }
    buffered_ = 0;
}

void ReplacingFileWriter::closeFile() {
    const int fd = std::exchange(fd_, -1);
    // The descriptor is gone even when close reports an error, and that
    // error may be the first word of a failed delayed write.
    if (::close(fd) != 0)
        throwSystemError(errno, "close API failed in %s method.", "tessary::ReplacingFileWriter::commit");
}

void ReplacingFileWriter::commit() {
    flush();
    // Without the sync a crash soon after the rename could leave an empty or
    // partial file at the target on file systems that reorder the two.
    if (::fsync(fd_) != 0)
        throwSystemError(errno, "fsync API failed in %s method.", "tessary::ReplacingFileWriter::commit");
    closeFile();
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        throwSystemError(errno, "rename API failed in %s method.", "tessary::ReplacingFileWriter::commit");
    committed_ = true;
}

}  // namespace tessary
