#pragma once
// The version of the library a program runs with. <tessary/version.h> gives
// the version of the headers it was compiled against; the two differ when a
// program runs with another build of the shared library than it was built
// with.

#include <tessary/Export.h>
#include <tessary/version.h>

namespace tessary {

/// A release number, major.minor.patch. While the major number is 0, each
/// minor release may change the API and the ABI; from 1.0 only a new major
/// release does.
struct Version {
    int major;  ///< Incompatible releases (from 1.0).
    int minor;  ///< Releases that add to the API (from 1.0); any change before 1.0.
    int patch;  ///< Fixes that keep the API and the ABI.
};

/// The version of the Tessary library this program runs with, to compare with
/// the headers' TESSARY_VERSION_MAJOR, TESSARY_VERSION_MINOR and
/// TESSARY_VERSION_PATCH. Any thread may call it.
TESSARY_API Version getVersion() noexcept;

/// The same version as text, "major.minor.patch" (for example "0.3.0"), valid
/// for the life of the program.
TESSARY_API const char* getVersionString() noexcept;

}  // namespace tessary
