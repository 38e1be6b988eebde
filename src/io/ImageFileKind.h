#pragma once
// Which decoder a file is for, told by its first bytes and never by its name.

#include <cstddef>
#include <cstdint>

namespace tessary {

enum class ImageFileKind { Png, Jpeg, Bmp, Unknown };

// Enough bytes to tell every kind apart.
constexpr std::size_t kImageSignatureBytes = 8;

// The kind whose signature the first size bytes (at most
// kImageSignatureBytes are looked at) begin with.
ImageFileKind detectImageFileKind(const uint8_t* head, std::size_t size);

}  // namespace tessary
