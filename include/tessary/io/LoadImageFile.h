#pragma once
// Decoding a whole PNG file or stream into a new Image.

#include <memory>

#include <tessary/Export.h>
#include <tessary/io/ISequentialStreamReader.h>
#include <tessary/pixel/Image.h>

namespace tessary {

// Opens path read-only with FileStreamReader and decodes it. Throws what the
// file reader or PngLoader throw; on failure no Image is left behind.
TESSARY_API std::shared_ptr<Image> loadImageFile(const char* path);

// Decodes a PNG stream positioned at its signature into a new Image.
TESSARY_API std::shared_ptr<Image> loadImage(std::shared_ptr<ISequentialStreamReader> stream);

}  // namespace tessary
