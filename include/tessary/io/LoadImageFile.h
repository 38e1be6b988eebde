#pragma once
// Decoding a whole PNG file or stream into a new Image.

#include <memory>

#include <tessary/Export.h>
#include <tessary/io/ISequentialStreamReader.h>
#include <tessary/pixel/Image.h>

namespace tessary {

/// Opens path read-only with FileStreamReader and decodes the PNG file into a
/// new Image, which the caller then shares. Throws what the file reader or
/// PngLoader throw; on failure no Image is left behind. Any thread may call it.
TESSARY_API std::shared_ptr<Image> loadImageFile(const char* path);

/// Decodes a PNG stream positioned at its signature into a new Image; throws
/// as loadImageFile() does.
TESSARY_API std::shared_ptr<Image> loadImage(std::shared_ptr<ISequentialStreamReader> stream);

}  // namespace tessary
