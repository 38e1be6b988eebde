#pragma once
// Where a save really writes: the file a chain of symbolic links ends at.

#include <string>

namespace tessary {

// Follows path's symbolic links (the last component only, hop by hop, each
// relative link read against the directory of the link holding it) to the
// first name that is not a link; that name need not exist, as a link to a file
// not yet written is written through like editors and cp do. Throws
// Win32Exception "readlink API failed" with the errno, ELOOP after 40 hops.
std::string followSymbolicLinks(std::string path);

}  // namespace tessary
