#pragma once
// The temporary files of saves in progress. Each is named after its target
// and locked (flock) by the save that writes it for as long as it exists
// under that name; the kernel drops the lock when that process dies however
// it dies, so a temporary nobody holds locked is litter of a killed save and
// the next save to the same target removes it.
//
// Why a lock and not the writer's pid or an age: a pid says nothing across pid
// namespaces sharing a directory and may be reused, and no age separates a
// slow live save from a dead one. Why not an unnamed file (O_TMPFILE and
// linkat): linkat cannot replace an existing file, so the file would still
// need a name of its own before the rename, with the same window for litter;
// and a named fallback is needed where O_TMPFILE is not supported anyway.

#include <sys/types.h>

#include <optional>
#include <string>

namespace tessary {

class SaveTemporary {
public:
    // Removes the unlocked temporaries of target (a path whose last component
    // is not a symbolic link), then creates and locks a new one beside it with
    // the permission bits keptMode, or 0666 less the umask without one. Throws
    // Win32Exception "open API failed" (or "flock", "fchmod") with the errno.
    // Removing the litter is best effort: a failure there is no error.
    SaveTemporary(const std::string& target, std::optional<mode_t> keptMode);
    // Unless kept, removes the temporary; then unlocks and closes it.
    ~SaveTemporary();

    SaveTemporary(const SaveTemporary&) = delete;
    SaveTemporary& operator=(const SaveTemporary&) = delete;

    int getDescriptor() const { return fd_; }
    const std::string& getPath() const { return path_; }

    // The file was renamed to its target: it is kept. It stays locked (so no
    // other save takes it for litter while it still has this name) until
    // this object goes.
    void keep() { kept_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool kept_ = false;
};

// The name every temporary of a target's base name starts with: hidden, a
// short part of the name to show whose it is, and a hash of the whole name.
std::string saveTemporaryPrefix(const std::string& targetBaseName);
// True for a name made from prefix: prefix, digits, '-', digits, ".tmp".
bool isSaveTemporaryName(const std::string& prefix, const std::string& name);

}  // namespace tessary
