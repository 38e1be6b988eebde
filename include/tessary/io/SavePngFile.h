#pragma once
// Writing an image to a PNG file.

#include <string>

#include <tessary/Export.h>
#include <tessary/pixel/IImage.h>

namespace tessary {

/// Writes @p image to @p path as an 8-bit PNG file, replacing any file there.
///
/// Bgrx32 and Bgr24 are stored as RGB (the fourth byte of Bgrx32 is
/// dropped), Bgra32 as RGBA with straight alpha, Gray8 as grey and GrayAlpha16
/// as grey with alpha, so that loadImageFile() gives the same bytes back
/// (Bgrx32 comes back as Bgr24).
///
/// The file is written beside @p path under a temporary name, flushed to disk
/// and then renamed over @p path: a failed save leaves whatever was at
/// @p path untouched and no temporary file behind.
///
/// A save that is killed (SIGKILL, an unhandled signal, a crash) cannot remove
/// its temporary file. Such a file is hidden, named after the target
/// (".<first 32 bytes of the name>.tessary-<hash of the name>-<pid>-<n>.tmp")
/// and locked with flock() while its save runs; the next save to the same
/// target removes every one of them that nobody holds locked. The lock, which
/// the kernel drops when a process dies, is what tells a dead save's file from
/// a running one's, whatever the process or how long it has run.
///
/// When @p path is a symbolic link (or a chain of them), the file it ends at is
/// replaced and the link stays, as editors and cp do; a link to a file that
/// does not exist yet is written through. The replaced file's permission bits
/// (user, group and other read, write and execute) are kept; a new file gets
/// 0666 less the umask. The set-user-ID, set-group-ID and sticky bits and the
/// owner are not kept: the new file belongs to the saving process's user.
///
/// The image is read between one lock() and unlock() const; it must not be
/// written meanwhile. Any thread may call this.
///
/// @throws IoException "Invalid image in %s method." for an empty image, a
///         pixel format outside the five, or a pitch smaller than a row's bytes.
/// @throws Win32Exception "<call> API failed in %s method." with the errno of
///         the failed open, readlink, flock, fchmod, write, fsync or rename.
/// @throws Exception "Out of memory in %s method." when the encoder cannot
///         allocate its state.
TESSARY_API void savePngFile(const IImage& image, const std::string& path);

}  // namespace tessary
