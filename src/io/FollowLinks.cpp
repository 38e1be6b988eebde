#include "io/FollowLinks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <tessary/thread/Exception.h>

namespace tessary {

namespace {

// The kernel's own limit when it resolves a path.
constexpr int kMaxHops = 40;
const char* const kMethod = "tessary::followSymbolicLinks";

[[noreturn]] void throwReadlinkError(int error) {
    throw Win32Exception(static_cast<uint32_t>(error), formatMessage("readlink API failed in %s method.", kMethod));
}

std::string readLink(const std::string& path) {
    // st_size is only a hint (it is 0 on some file systems), so the buffer
    // grows until the contents fit with room to spare.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) throwReadlinkError(errno);
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), std::size_t(length));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string followSymbolicLinks(std::string path) {
    for (int hop = 0; hop <= kMaxHops; ++hop) {
        struct stat status {};
        // Whatever keeps lstat from answering (a missing file, a missing
        // directory, no search permission) is for the save's own open to
        // report: the name is used as it is.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        std::string link = readLink(path);
        if (link.empty()) throwReadlinkError(ENOENT);
        if (link.front() != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos) link.insert(0, path, 0, slash + 1);
        }
        path = std::move(link);
    }
    throwReadlinkError(ELOOP);
}

}  // namespace tessary
