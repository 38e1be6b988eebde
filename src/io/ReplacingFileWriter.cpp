#include "io/ReplacingFileWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include <tessary/thread/Exception.h>
#include "io/FollowLinks.h"

namespace tessary {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{64} << 10;

[[noreturn]] void throwSystemError(int error, const char* format, const char* method) {
    throw Win32Exception(static_cast<uint32_t>(error), formatMessage(format, method));
}

// The permission bits a replacement keeps: those of the regular file there
// now. The set-user-ID, set-group-ID and sticky bits are not carried over to
// new contents, and neither is the owner: the new file is the saver's.
std::optional<mode_t> permissionsOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
}

}  // namespace

ReplacingFileWriter::ReplacingFileWriter(const std::string& target)
    : target_(followSymbolicLinks(target)),
      temporary_(std::make_unique<SaveTemporary>(target_, permissionsOf(target_))),
      buffer_(new uint8_t[kBufferBytes]) {}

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
        const ssize_t count = ::write(temporary_->getDescriptor(), next, left);
        if (count < 0) {
            if (errno == EINTR) continue;
            throwSystemError(errno, "write API failed in %s method.", "tessary::ReplacingFileWriter::flush");
        }
        next += count;
        left -= static_cast<std::size_t>(count);
    }
    buffered_ = 0;
}

void ReplacingFileWriter::commit() {
    flush();
    // Without the sync a crash soon after the rename could leave an empty or
    // partial file at the target on file systems that reorder the two. The
    // sync also reports the delayed write errors, so the close that follows
    // (when the temporary goes, after the rename) has nothing left to say.
    if (::fsync(temporary_->getDescriptor()) != 0)
        throwSystemError(errno, "fsync API failed in %s method.", "tessary::ReplacingFileWriter::commit");
    if (::rename(temporary_->getPath().c_str(), target_.c_str()) != 0)
        throwSystemError(errno, "rename API failed in %s method.", "tessary::ReplacingFileWriter::commit");
    temporary_->keep();
    temporary_.reset();
}

}  // namespace tessary
