#include "io/BmpDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include <tessary/io/PngLoader.h>
#include <tessary/thread/Exception.h>
#include "io/DecodeLimits.h"

namespace tessary {

namespace {

// stb_image allocates through these, so that a failure can be told from a bad
// file (stb_image reports both as a null result) and a program that replaces
// operator new sees this memory too.
thread_local bool stbOutOfMemory = false;

void* stbAllocate(std::size_t size) {
    void* block = ::operator new(size, std::nothrow);
    if (block == nullptr) stbOutOfMemory = true;
    return block;
}

void stbFree(void* block) { ::operator delete(block); }

// Not needed by the BMP loader, but stb_image asks for the set.
[[maybe_unused]] void* stbReallocate(void* block, std::size_t oldSize, std::size_t newSize) {
    void* moved = stbAllocate(newSize);
    if (moved == nullptr) return nullptr;
    if (block != nullptr) std::memcpy(moved, block, std::min(oldSize, newSize));
    stbFree(block);
    return moved;
}

}  // namespace

}  // namespace tessary

// The implementation, BMP alone, private to this file: nothing of it is
// exported or clashes with a program's own copy of stb_image.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS 16384
#define STBI_MALLOC(size) tessary::stbAllocate(size)
#define STBI_REALLOC_SIZED(block, oldSize, newSize) tessary::stbReallocate(block, oldSize, newSize)
#define STBI_FREE(block) tessary::stbFree(block)
#include <stb/stb_image.h>

namespace tessary {

namespace {

static_assert(STBI_MAX_DIMENSIONS == PngLoader::kMaxWidth && STBI_MAX_DIMENSIONS == PngLoader::kMaxHeight,
              "stb_image's limit is PngLoader's");

const char* const kMethod = "tessary::decodeBmp";
constexpr std::size_t kFileHeaderBytes = 14;

[[noreturn]] void throwInvalidFormat() {
    throw IoException(formatMessage("Invalid file format in %s method.", kMethod));
}

uint32_t le16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

struct BmpHeader {
    uint32_t pixelOffset;
    uint32_t infoBytes;
    uint32_t width;
    uint32_t height;  // rows, whichever way they run
    uint32_t bitsPerPixel;
};

BmpHeader readHeader(const uint8_t* data, std::size_t size) {
    if (size < kFileHeaderBytes + 12) throwInvalidFormat();
    BmpHeader header{le32(data + 10), le32(data + 14), 0, 0, 0};
    const uint8_t* info = data + kFileHeaderBytes;
    if (header.infoBytes == 12) {
        header.width = le16(info + 4);
        header.height = le16(info + 6);
        header.bitsPerPixel = le16(info + 10);
    } else {
        if (size < kFileHeaderBytes + 40) throwInvalidFormat();
        const auto width = static_cast<int32_t>(le32(info + 4));
        const auto height = static_cast<int32_t>(le32(info + 8));
        // A negative height is a top-down file; its size is the magnitude,
        // which INT32_MIN has not.
        if (width <= 0 || height == 0 || height == INT32_MIN) throwInvalidFormat();
        header.width = static_cast<uint32_t>(width);
        header.height = static_cast<uint32_t>(height < 0 ? -height : height);
        header.bitsPerPixel = le16(info + 14);
    }
    return header;
}

uint64_t rowBytesOf(const BmpHeader& header) { return (uint64_t{header.width} * header.bitsPerPixel + 31) / 32 * 4; }

// stb_image's count of palette entries: what lies between the headers and
// the pixels. It reads colours for indices up to 255 whatever the count.
int64_t paletteEntries(const BmpHeader& header) {
    const int64_t between = int64_t{header.pixelOffset} - int64_t{kFileHeaderBytes};
    if (header.infoBytes == 12) return (between - 24) / 3;
    return (between - int64_t{header.infoBytes}) / 4;
}

bool indicesWithinPalette(const uint8_t* pixels, const BmpHeader& header, uint64_t rowBytes, int64_t entries) {
    const uint32_t bits = header.bitsPerPixel;
    const uint32_t perByte = 8 / bits;
    const uint32_t mask = (1u << bits) - 1;
    for (uint32_t y = 0; y < header.height; ++y) {
        const uint8_t* row = pixels + rowBytes * y;
        for (uint32_t x = 0; x < header.width; ++x) {
            const uint32_t shift = 8 - bits * (x % perByte + 1);
            if (int64_t{(row[x / perByte] >> shift) & mask} >= entries) return false;
        }
    }
    return true;
}

// Refuses what stb_image would decode from bytes the file does not hold.
void checkAgainstFile(const uint8_t* data, std::size_t size, const BmpHeader& header, int channels) {
    switch (header.bitsPerPixel) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32: break;
        default: throwInvalidFormat();
    }
    if (!withinDecodeLimits(header.width, header.height, uint32_t(channels))) throwInvalidFormat();
    const uint64_t rowBytes = rowBytesOf(header);
    if (header.pixelOffset > size || rowBytes * header.height > size - header.pixelOffset) throwInvalidFormat();
    if (header.bitsPerPixel < 16) {
        const int64_t entries = paletteEntries(header);
        if (entries < 1 || entries > 256) throwInvalidFormat();
        if (!indicesWithinPalette(data + header.pixelOffset, header, rowBytes, entries)) throwInvalidFormat();
    }
}

struct StbPixels {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

std::shared_ptr<Image> decodeBmp(const uint8_t* data, std::size_t size) {
    const BmpHeader header = readHeader(data, size);
    // The checks keep every accepted file far below INT_MAX bytes up to the
    // end of its pixels; what follows them is not needed.
    const int length = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) throwInvalidFormat();
    checkAgainstFile(data, size, header, channels);

    stbOutOfMemory = false;
    const std::unique_ptr<stbi_uc, StbPixels> pixels(
        stbi_load_from_memory(data, length, &width, &height, &channels, 0));
    if (!pixels) {
        if (stbOutOfMemory) throw std::bad_alloc();
        throwInvalidFormat();
    }
    if ((channels != 3 && channels != 4) || uint32_t(width) != header.width || uint32_t(height) != header.height)
        throwInvalidFormat();

    auto image = std::make_shared<Image>(width, height, channels == 4 ? PixelFormat::Bgra32 : PixelFormat::Bgr24);
    ImageWriteLock target(*image);
    const auto pixelBytes = static_cast<std::size_t>(channels);
    for (int y = 0; y < height; ++y) {
        const stbi_uc* from = pixels.get() + std::size_t(y) * std::size_t(width) * pixelBytes;
        uint8_t* to = target.pixels() + std::ptrdiff_t{image->getPitch()} * y;
        for (int x = 0; x < width; ++x, from += pixelBytes, to += pixelBytes) {
            // stb_image gives red first, the Image blue first.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            if (pixelBytes == 4) to[3] = from[3];
        }
    }
    return image;
}

}  // namespace tessary
