#include "io/SaveTemporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>

#include <tessary/thread/Exception.h>

namespace tessary {

namespace {

const char* const kMethod = "tessary::SaveTemporary::SaveTemporary";
// Enough of the target's name to tell a person whose litter a file is, short
// enough that any target name leaves the temporary's name within NAME_MAX.
constexpr std::size_t kShownNameBytes = 32;
// Names taken by other saves are passed over; this many in a row means
// something else is wrong.
constexpr int kNameAttempts = 100;

[[noreturn]] void throwSystemError(int error, const char* format) {
    throw Win32Exception(static_cast<uint32_t>(error), formatMessage(format, kMethod));
}

// FNV-1a: stable across runs and builds, which std::hash need not be.
uint64_t hashName(const std::string& name) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    return hash;
}

std::string hex(uint64_t value) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) text[std::size_t(i)] = kDigits[value & 15];
    return text;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A temporary whose lock can be taken has no live save behind it. It is
// removed only while that lock is held and only if the name still refers to
// the file locked, so a save that has just created a file of the same name is
// never robbed of it.
void removeIfAbandoned(int directoryFd, const char* name) {
    // A temporary carries its target's permission bits, which may deny the
    // owner reading; any open will do for the lock.
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    int fd = ::openat(directoryFd, name, O_RDONLY | flags);
    if (fd < 0 && errno == EACCES) fd = ::openat(directoryFd, name, O_WRONLY | flags);
    const Descriptor file(fd);
    if (file.get() < 0) return;
    struct stat opened {};
    struct stat named {};
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;
    if (::fstatat(directoryFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(opened, named)) return;
    ::unlinkat(directoryFd, name, 0);
}

void removeAbandonedTemporaries(const std::string& directory, const std::string& prefix) {
    const std::unique_ptr<DIR, DirectoryCloser> entries(::opendir(directory.c_str()));
    if (!entries) return;
    const int directoryFd = ::dirfd(entries.get());
    while (const dirent* entry = ::readdir(entries.get())) {
        if (isSaveTemporaryName(prefix, entry->d_name)) removeIfAbandoned(directoryFd, entry->d_name);
    }
}

bool isDigits(const std::string& text, std::size_t begin, std::size_t end) {
    if (begin >= end) return false;
    for (std::size_t i = begin; i < end; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace

std::string saveTemporaryPrefix(const std::string& targetBaseName) {
    return "." + targetBaseName.substr(0, kShownNameBytes) + ".tessary-" + hex(hashName(targetBaseName)) + "-";
}

bool isSaveTemporaryName(const std::string& prefix, const std::string& name) {
    static const std::string kSuffix = ".tmp";
    if (name.size() < prefix.size() + kSuffix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) return false;
    const std::size_t end = name.size() - kSuffix.size();
    const std::size_t dash = name.find('-', prefix.size());
    return dash < end && isDigits(name, prefix.size(), dash) && isDigits(name, dash + 1, end);
}

SaveTemporary::SaveTemporary(const std::string& target, std::optional<mode_t> keptMode) {
    static std::atomic<unsigned> counter{0};
    const std::string directory = directoryOf(target);
    const std::string prefix = saveTemporaryPrefix(baseNameOf(target));
    removeAbandonedTemporaries(directory, prefix);

    // A kept mode is set before a byte is written: a private file's new
    // contents are never readable by others, not even while being written.
    const mode_t createMode = keptMode ? 0600 : 0666;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path =
            directory + "/" + prefix + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
        Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, createMode));
        if (file.get() < 0) {
            if (errno == EEXIST) continue;
            throwSystemError(errno, "open API failed in %s method.");
        }
        // Between the create and the lock another save may have taken this
        // file for litter: then it holds the lock or has removed the name,
        // and this save moves on to a new name.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK || errno == EINTR) continue;
            const int error = errno;
            ::unlink(path.c_str());
            throwSystemError(error, "flock API failed in %s method.");
        }
        struct stat status {};
        if (::fstat(file.get(), &status) == 0 && status.st_nlink == 0) continue;
        if (keptMode && ::fchmod(file.get(), *keptMode) != 0) {
            const int error = errno;
            ::unlink(path.c_str());
            throwSystemError(error, "fchmod API failed in %s method.");
        }
        path_ = std::move(path);
        fd_ = file.release();
        return;
    }
    throwSystemError(EEXIST, "open API failed in %s method.");
}

SaveTemporary::~SaveTemporary() {
    if (!kept_) ::unlink(path_.c_str());
    ::close(fd_);
}

}  // namespace tessary
