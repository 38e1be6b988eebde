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
/// The image is read between one lock() and unlock() const; it must not be
/// written meanwhile. Any thread may call this.
///
/// @throws IoException "Invalid image in %s method." for an empty image, a
///         pixel format outside the five, or a pitch smaller than a row's bytes.
/// @throws Win32Exception "<call> API failed in %s method." with the errno of
///         the failed open, write, fsync, close or rename.
/// @throws Exception "Out of memory in %s method." when the encoder cannot
///         allocate its state.
TESSARY_API void savePngFile(const IImage& image, const std::string& path);

}  // namespace tessary
