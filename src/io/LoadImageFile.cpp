/*
 * Loads a whole image from a file, a stream or a memory block, choosing the decoder from the
 * leading bytes. A stream's leading bytes are read once and spliced back in front of the rest, so
 * each decoder still reads from the start. JPEG is decoded row by row into a new Image, BMP is
 * read whole and decoded from memory, and everything else goes to the PNG loader.
 */
#include <tessary/io/LoadImageFile.h>

#include <cstdint>
#include <utility>
#include <vector>

#include <tessary/io/FileStreamReader.h>
#include <tessary/io/PngLoader.h>
#include <tessary/pixel/IImage.h>
#include <tessary/thread/Exception.h>
#include "io/BmpDecoder.h"
#include "io/ImageFileKind.h"
#include "io/JpegLoader.h"
#include "io/SplicedStreamReader.h"

namespace tessary {

namespace {

// The loaders' limits keep both sizes far inside int32.
std::shared_ptr<Image> newImageFor(const IImageLoader& loader) {
    return std::make_shared<Image>(static_cast<int32_t>(loader.getWidth()), static_cast<int32_t>(loader.getHeight()),
                                   loader.getFormat());
}

std::shared_ptr<Image> loadPng(std::shared_ptr<ISequentialStreamReader> stream) {
    PngLoader loader(std::move(stream));
    auto image = newImageFor(loader);
    ImageWriteLock pixels(*image);
    // loadPicture lets an interlaced PNG fill the locked pixels directly, with no second full-size
    // buffer.
    loader.loadPicture(pixels.pixels(), image->getPitch());
    return image;
}

std::shared_ptr<Image> loadRows(IImageLoader& loader) {
    auto image = newImageFor(loader);
    ImageWriteLock pixels(*image);
    const int32_t pitch = image->getPitch();
    // The offset is computed in ptrdiff_t, so pitch times y never wraps in 32 bits.
    for (uint32_t y = 0; y < loader.getHeight(); ++y) loader.load(pixels.pixels() + std::ptrdiff_t{pitch} * y, pitch);
    return image;
}

// A BMP file is decoded whole from memory. No accepted file is larger than
// its rows at the largest picture allowed plus its headers and palette.
constexpr std::size_t kMaxBmpFileBytes = std::size_t{PngLoader::kMaxDecodedBytes} + (std::size_t{1} << 20);

std::vector<uint8_t> readWhole(ISequentialStreamReader& stream) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::vector<uint8_t> bytes;
    for (;;) {
        const std::size_t used = bytes.size();
        // The limit is checked before each block is read, so a stream still delivering data once
        // the limit is reached is refused as an invalid file.
        if (used >= kMaxBmpFileBytes)
            throw IoException(formatMessage("Invalid file format in %s method.", "tessary::loadImage"));
        // Each pass grows by a block, reads into the new room and shrinks back to what arrived; a
        // short read ends the loop, so a 2.5 MiB file takes three reads and one of exactly 2 MiB
        // takes a third read that returns 0.
        bytes.resize(used + kBlock);
        const std::size_t count = stream.read(bytes.data() + used, kBlock);
        bytes.resize(used + count);
        if (count < kBlock) return bytes;
    }
}

}  // namespace

std::shared_ptr<Image> loadImageFile(const char* path) { return loadImage(std::make_shared<FileStreamReader>(path)); }

std::shared_ptr<Image> loadImageFile(const std::string& path) { return loadImageFile(path.c_str()); }

std::shared_ptr<Image> loadImage(std::shared_ptr<ISequentialStreamReader> stream) {
    uint8_t head[kImageSignatureBytes];
    // A stream shorter than the signature gives headSize below 8; the splice still replays
    // whatever was read.
    const std::size_t headSize = stream->read(head, sizeof head);
    auto spliced = std::make_shared<SplicedStreamReader>(head, headSize, std::move(stream));
    switch (detectImageFileKind(head, headSize)) {
        case ImageFileKind::Jpeg: {
            JpegLoader loader(std::move(spliced));
            return loadRows(loader);
        }
        case ImageFileKind::Bmp: {
            const std::vector<uint8_t> bytes = readWhole(*spliced);
            return decodeBmp(bytes.data(), bytes.size());
        }
        default:
            // PNG files, and whatever no decoder claims: the PNG loader
            // refuses those as it always has.
            return loadPng(std::move(spliced));
    }
}

// The detector and the BMP decoder use the block in place; JPEG and PNG read it through a splice
// with a null stream behind it.
std::shared_ptr<Image> loadImage(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    switch (detectImageFileKind(bytes, size)) {
        case ImageFileKind::Jpeg: {
            JpegLoader loader(std::make_shared<SplicedStreamReader>(bytes, size, nullptr));
            return loadRows(loader);
        }
        case ImageFileKind::Bmp: return decodeBmp(bytes, size);
        default: return loadPng(std::make_shared<SplicedStreamReader>(bytes, size, nullptr));
    }
}

}  // namespace tessary
