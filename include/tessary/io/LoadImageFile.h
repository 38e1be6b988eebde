#pragma once
// Decoding a whole image file, stream or buffer into a new Image.

#include <cstddef>
#include <memory>
#include <string>

#include <tessary/Export.h>
#include <tessary/io/ISequentialStreamReader.h>
#include <tessary/pixel/Image.h>

namespace tessary {

/// Opens path read-only with FileStreamReader and decodes the image file into
/// a new Image, which the caller then shares; see loadImage(std::shared_ptr<ISequentialStreamReader>)
/// for the formats. Throws what the file reader or the decoder throws; on
/// failure no Image is left behind. Any thread may call it.
TESSARY_API std::shared_ptr<Image> loadImageFile(const char* path);

/// loadImageFile(const char*) for a path held in a std::string.
TESSARY_API std::shared_ptr<Image> loadImageFile(const std::string& path);

/// Decodes an image stream positioned at its first byte into a new Image.
///
/// The format is told by the first bytes, never by a name: PNG (PngLoader),
/// JPEG (libjpeg-turbo) and BMP (stb_image). Each gives the pixel format the
/// PNG loader gives for the same content: a grey JPEG file → Gray8, a colour
/// (YCbCr, RGB, CMYK or YCCK) one → Bgr24; a BMP file → Bgr24, or Bgra32 for
/// 32-bit files and files with an alpha mask (all-zero fourth bytes count as
/// opaque). Limits are PngLoader's for every format (16384 pixels either way,
/// 256 MiB of pixels); progressive JPEG files are held to 500 scans and 256
/// MiB of coefficients. Run-length encoded BMP files are not supported.
///
/// Errors: a damaged, truncated, unsupported or oversized file throws
/// IoException "Invalid file format in %s method." naming the decoder's
/// method ("tessary::PngLoader::PngLoader", "tessary::PngLoader::loadImpl",
/// "tessary::JpegLoader::JpegLoader", "tessary::JpegLoader::loadImpl",
/// "tessary::decodeBmp", or "tessary::loadImage" for a BMP stream larger than
/// any accepted file); JPEG damage that libjpeg would patch over is refused
/// too. Bytes of no known format go to the PNG loader, which
/// refuses them as before. Running out of memory throws std::bad_alloc (or
/// PngLoader's "Out of memory" Exception). A PNG or JPEG stream is read as it
/// is decoded; a BMP stream is read whole first.
TESSARY_API std::shared_ptr<Image> loadImage(std::shared_ptr<ISequentialStreamReader> stream);

/// Decodes an image file held in memory: size bytes at data, read in place
/// (not copied) and only during the call. Formats, results and errors as
/// loadImage(std::shared_ptr<ISequentialStreamReader>).
TESSARY_API std::shared_ptr<Image> loadImage(const void* data, std::size_t size);

}  // namespace tessary
