#pragma once
// JPEG and BMP files made on the spot for the decoders' tests and fuzz seeds:
// JPEG files written with libjpeg, BMP files put together byte by byte.

#include <cstdint>
#include <vector>

#include <tessary/pixel/PixelFormat.h>

namespace tessary::testing {

struct Rgba {
    uint8_t r, g, b, a;
};

// --- JPEG -----------------------------------------------------------------------

struct JpegPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    // 1: grey; 3: RGB (stored as YCbCr); 4: CMYK as Adobe writes it (inverted).
    int components = 3;
    std::vector<uint8_t> samples;  // components per pixel, rows without padding
    bool progressive = false;
    int quality = 90;
};

// A picture of smooth gradients with some noise (so that it survives the
// compression recognisably) of the given kind.
JpegPicture makeJpegPicture(uint32_t width, uint32_t height, int components, uint32_t seed);
// Encodes with libjpeg; throws std::runtime_error if libjpeg refuses.
std::vector<uint8_t> encodeJpeg(const JpegPicture& picture);
// What libjpeg itself decodes the file to, rows without padding: grey, or
// blue, green, red (colour files), or the raw CMYK samples.
std::vector<uint8_t> decodeJpegWithLibjpeg(const std::vector<uint8_t>& jpeg);

// --- BMP ------------------------------------------------------------------------

struct BmpPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    // 1, 4 and 8 with a palette of the distinct colours; 16 as 5-5-5; 24; 32.
    int bitsPerPixel = 24;
    bool topDown = false;
    // 40 (BITMAPINFOHEADER) or 124 (BITMAPV5HEADER, for 32 bits with masks
    // and an alpha mask).
    uint32_t infoBytes = 40;
    std::vector<Rgba> pixels;  // row by row from the top
};

// A picture of pseudo-random colours, at most `distinct` different ones (so
// that palette depths can hold them).
BmpPicture makeBmpPicture(uint32_t width, uint32_t height, int bitsPerPixel, std::size_t distinct, uint32_t seed);
std::vector<uint8_t> encodeBmp(const BmpPicture& picture);
// The bytes a decoder must give, rows without padding, and their format.
std::vector<uint8_t> expectedBmpRows(const BmpPicture& picture);
PixelFormat expectedBmpFormat(const BmpPicture& picture);

// Deterministic pseudo-random colours, at most `distinct` different ones.
std::vector<Rgba> makeColours(std::size_t count, std::size_t distinct, uint32_t seed);

}  // namespace tessary::testing
