/*
 * Runs one fuzz input through the image loaders and repairs PNG chunk checksums. Input that
 * detectImageFileKind calls PNG, or cannot name, goes to a PngLoader; other kinds go through
 * loadImage. The input's length parity chooses between two ways of driving each loader.
 * withCorrectCrcs walks the chunks after the eight-byte signature and rewrites the CRC of each
 * complete chunk with zlib's crc32.
 */
#include "tests/io/fuzz/DecodeAllRows.h"

#include <zlib.h>

#include <memory>

#include <tessary/io/LoadImageFile.h>
#include <tessary/io/MemoryStreamReader.h>
#include <tessary/io/PngLoader.h>
#include <tessary/thread/Exception.h>
#include "io/ImageFileKind.h"

namespace tessary::fuzzing {

bool isForThePngLoader(const uint8_t* data, std::size_t size) {
    const ImageFileKind kind = detectImageFileKind(data, size);
    // Unrecognised data also goes to the PNG loader, so arbitrary bytes reach its signature check.
    return kind == ImageFileKind::Png || kind == ImageFileKind::Unknown;
}

bool decodeAllRows(const uint8_t* data, std::size_t size) {
    try {
        if (!isForThePngLoader(data, size)) {
            if (size % 2 == 1) {
                loadImage(data, size);
            } else {
                loadImage(std::make_shared<MemoryStreamReader>(data, size));
            }
            return true;
        }
        PngLoader loader(std::make_shared<MemoryStreamReader>(data, size));
        const auto pitch = static_cast<int32_t>(loader.getPitch());
        // Exactly the bytes asked for, so any overrun is seen by the sanitizer.
        if (size % 2 == 1) {
            // Room for every row at the loader's pitch.
            std::unique_ptr<uint8_t[]> picture(new uint8_t[std::size_t{loader.getPitch()} * loader.getHeight()]);
            loader.loadPicture(picture.get(), pitch);
        } else {
            std::unique_ptr<uint8_t[]> row(new uint8_t[loader.getPitch()]);
            // The single row buffer is refilled once per row.
            for (uint32_t y = 0; y < loader.getHeight(); ++y) loader.load(row.get(), pitch);
        }
        return true;
    } catch (const IoException&) {
        return false;
    }
}

std::vector<uint8_t> withCorrectCrcs(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::size_t offset = 8;  // after the signature
    // The size >= 12 test keeps size - 12 from wrapping; a chunk needs at least 12 bytes: length,
    // type and CRC.
    while (size >= 12 && offset <= size - 12) {
        const uint32_t length = uint32_t{bytes[offset]} << 24 | uint32_t{bytes[offset + 1]} << 16 |
                                uint32_t{bytes[offset + 2]} << 8 | uint32_t{bytes[offset + 3]};
        // Stops at the first chunk whose data and CRC do not fit. Example: at offset 8 a length of
        // 13 needs 25 bytes after its length field, and the CRC field starts at 8 + 8 + 13 = 29.
        if (length > size - 12 - offset) break;
        // The CRC covers the four type bytes and the data, not the length field.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), &bytes[offset + 4], static_cast<uInt>(length) + 4);
        uint8_t* field = &bytes[offset + 8 + length];
        // Stored big-endian, most significant byte first.
        field[0] = static_cast<uint8_t>(crc >> 24);
        field[1] = static_cast<uint8_t>(crc >> 16);
        field[2] = static_cast<uint8_t>(crc >> 8);
        field[3] = static_cast<uint8_t>(crc);
        offset += std::size_t{length} + 12;
    }
    return bytes;
}

}  // namespace tessary::fuzzing
