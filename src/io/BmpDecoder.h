#pragma once
// Decodes a whole BMP file held in memory with stb_image.

#include <cstddef>
#include <cstdint>
#include <memory>

#include <tessary/pixel/Image.h>

namespace tessary {

// Output formats, those the PNG loader gives for the same content: 1-, 4- and
// 8-bit palette files and 16- and 24-bit files → Bgr24; 32-bit files and
// files with an alpha mask → Bgra32 (a 32-bit file whose fourth bytes are all
// 0 is taken as opaque). Run-length encoded files are not supported.
//
// Before stb_image sees the bytes the header is checked against the file: the
// picture within PngLoader's limits, every row present (stb_image would read
// zeros past the end) and every palette index inside the palette (stb_image
// would read colours it never set). Anything refused throws IoException
// "Invalid file format in tessary::decodeBmp method."; running out of memory
// throws std::bad_alloc.
std::shared_ptr<Image> decodeBmp(const uint8_t* data, std::size_t size);

}  // namespace tessary
