#include <tessary/LibraryVersion.h>

namespace tessary {

// Compiled into the library, so these are the numbers it was built with,
// whatever headers the calling program saw.
Version getVersion() noexcept { return Version{TESSARY_VERSION_MAJOR, TESSARY_VERSION_MINOR, TESSARY_VERSION_PATCH}; }

const char* getVersionString() noexcept { return TESSARY_VERSION_STRING; }

}  // namespace tessary
