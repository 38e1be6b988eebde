/*
 * Tells an image kind from its first bytes by trying the PNG, JPEG and BMP signatures in that
 * order, with Unknown as the fallback.
 */
#include "io/ImageFileKind.h"

#include <cstring>

namespace tessary {

namespace {

// A head shorter than the signature never matches, so memcmp reads no byte past size.
bool startsWith(const uint8_t* head, std::size_t size, const char* signature, std::size_t length) {
    return size >= length && std::memcmp(head, signature, length) == 0;
}

}  // namespace

ImageFileKind detectImageFileKind(const uint8_t* head, std::size_t size) {
    if (startsWith(head, size, "\x89PNG\r\n\x1a\n", 8)) return ImageFileKind::Png;
    // Start of image, then the first marker's own 0xFF.
    if (startsWith(head, size, "\xff\xd8\xff", 3)) return ImageFileKind::Jpeg;
    if (startsWith(head, size, "BM", 2)) return ImageFileKind::Bmp;
    return ImageFileKind::Unknown;
}

}  // namespace tessary
