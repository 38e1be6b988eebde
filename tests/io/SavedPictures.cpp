/*
 * Builds test pictures and the byte sequences they are compared by. fillWithNoise overwrites an
 * image's whole byte store with xorshift noise from a seed. expectedRows reads a TestImage pixel
 * by pixel into packed rows. imageRows copies an IImage's rows out under a read lock, leaving out
 * the padding past each row's pixels.
 */
#include "tests/io/SavedPictures.h"

#include <cstddef>

namespace tessary::testing {

void fillWithNoise(test::TestImage& image, uint32_t seed) {
    std::vector<uint8_t> bytes = image.bytes();
    // Seed 0 gives state 1, not 0; a zero state would stay zero under the xorshift steps below.
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Each byte takes the low eight bits of the state after one full xorshift step.
        b = static_cast<uint8_t>(state);
    }
    image.setBytes(bytes);
}

std::vector<uint8_t> expectedRows(const test::TestImage& image) {
    // For Bgrx32 only the first three bytes of each four-byte pixel count, so a 2x1 Bgrx32 image
    // yields 6 bytes, not 8.
    const bool dropFourth = image.getFormat() == PixelFormat::Bgrx32;
    const int32_t pixelBytes = bytesPerPixel(image.getFormat());
    std::vector<uint8_t> rows;
    for (int32_t y = 0; y < image.getHeight(); ++y)
        for (int32_t x = 0; x < image.getWidth(); ++x)
            for (int32_t c = 0; c < (dropFourth ? 3 : pixelBytes); ++c) rows.push_back(image.pixel(x, y)[c]);
    return rows;
}

std::vector<uint8_t> imageRows(const IImage& image) {
    // Bytes of pixels in one row; the pitch may be larger, and the excess is left out.
    const std::size_t rowBytes = std::size_t(image.getWidth()) * std::size_t(bytesPerPixel(image.getFormat()));
    ImageReadLock pixels(image);
    std::vector<uint8_t> rows;
    for (int32_t y = 0; y < image.getHeight(); ++y) {
        // The offset is computed as ptrdiff_t so pitch times y is not done in 32-bit int.
        const uint8_t* row = pixels.pixels() + std::ptrdiff_t{image.getPitch()} * y;
        rows.insert(rows.end(), row, row + rowBytes);
    }
    return rows;
}

}  // namespace tessary::testing
