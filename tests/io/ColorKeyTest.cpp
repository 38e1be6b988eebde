// The colour key: one colour of any source format becomes fully transparent
// in a Bgra32 copy, every other pixel keeps its colour and alpha.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include <tessary/io/ColorKey.h>
#include <tessary/thread/Exception.h>
#include "tests/io/SavedPictures.h"
#include "tests/pixel/TestImage.h"

namespace tessary {
namespace {

using test::TestImage;

// One parameter of the colour-key test: a 2 × 2 source picture, the key applied to it, and the
// Bgra32 bytes the keyed copy must hold.
struct KeyCase {
    const char* name;
    PixelFormat format;
    int32_t padding;              // bytes after each row of the source
    std::vector<uint8_t> pixels;  // 2 × 2, in the source format, rows without padding
    Color key;
    std::vector<uint8_t> keyed;  // 2 × 2 Bgra32
};

// Lets GoogleTest print a failing parameter by its case name instead of dumping the struct's
// bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Source bytes are stored blue first, so in "bgr24" the key rgb(10, 20, 30) matches 30, 20, 10:
// those pixels become 0, 0, 0, 0, while 31, 20, 10 keeps its colour with alpha 255. The key's
// alpha is never compared: rgba(10, 20, 30, 7) and grayAlpha(200, 3) still key pixels whose alpha
// differs.
const KeyCase kKeyCases[] = {
    {"bgr24",
     PixelFormat::Bgr24,
     0,
     {30, 20, 10, 31, 20, 10, /**/ 30, 20, 10, 0, 0, 0},
     Color::rgb(10, 20, 30),
     {0, 0, 0, 0, 31, 20, 10, 255, /**/ 0, 0, 0, 0, 0, 0, 0, 255}},
    {"bgr24Padded",
     PixelFormat::Bgr24,
     5,
     {1, 2, 3, 3, 2, 1, /**/ 9, 9, 9, 1, 2, 3},
     Color::rgb(3, 2, 1),
     {0, 0, 0, 0, 3, 2, 1, 255, /**/ 9, 9, 9, 255, 0, 0, 0, 0}},
    {"bgra32KeepsTheAlphaOfOtherPixels",
     PixelFormat::Bgra32,
     0,
     {30, 20, 10, 128, 30, 20, 10, 0, /**/ 40, 50, 60, 77, 30, 21, 10, 255},
     Color::rgb(10, 20, 30),
     {0, 0, 0, 0, 0, 0, 0, 0, /**/ 40, 50, 60, 77, 30, 21, 10, 255}},
    {"bgrx32IgnoresTheFourthByte",
     PixelFormat::Bgrx32,
     0,
     {30, 20, 10, 99, 30, 20, 11, 99, /**/ 5, 6, 7, 0, 30, 20, 10, 1},
     Color::rgba(10, 20, 30, 7),
     {0, 0, 0, 0, 30, 20, 11, 255, /**/ 5, 6, 7, 255, 0, 0, 0, 0}},
    {"gray8GreyKey",
     PixelFormat::Gray8,
     3,
     {50, 51, /**/ 49, 50},
     Color::gray(50),
     {0, 0, 0, 0, 51, 51, 51, 255, /**/ 49, 49, 49, 255, 0, 0, 0, 0}},
    {"gray8ColourKeyOfEqualComponents",
     PixelFormat::Gray8,
     0,
     {50, 51, /**/ 49, 50},
     Color::rgb(50, 50, 50),
     {0, 0, 0, 0, 51, 51, 51, 255, /**/ 49, 49, 49, 255, 0, 0, 0, 0}},
    {"gray8ColourKeyOfUnequalComponents",
     PixelFormat::Gray8,
     0,
     {50, 50, /**/ 50, 50},
     Color::rgb(50, 50, 51),
     {50, 50, 50, 255, 50, 50, 50, 255, /**/ 50, 50, 50, 255, 50, 50, 50, 255}},
    {"grayAlpha16",
     PixelFormat::GrayAlpha16,
     0,
     {200, 10, 201, 10, /**/ 200, 255, 0, 0},
     Color::grayAlpha(200, 3),
     {0, 0, 0, 0, 201, 201, 201, 10, /**/ 0, 0, 0, 0, 0, 0, 0, 0}},
    {"greyKeyOverColour",
     PixelFormat::Bgr24,
     0,
     {7, 7, 7, 7, 7, 8, /**/ 8, 7, 7, 7, 7, 7},
     Color::gray(7),
     {0, 0, 0, 0, 7, 7, 8, 255, /**/ 8, 7, 7, 255, 0, 0, 0, 0}},
};

// Parameterised over kKeyCases; the instantiation below names each test after the case.
class ColorKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ColorKey, MakesTheKeyTransparentAndKeepsTheRest) {
    const KeyCase& c = GetParam();
    // Length of a row without padding; the source pitch adds c.padding, e.g. 6 + 5 = 11 bytes for
    // "bgr24Padded".
    const int32_t rowBytes = 2 * bytesPerPixel(c.format);
    TestImage source(2, 2, c.format, 0, rowBytes + c.padding);
    // Copies the packed case bytes into the padded source pixel by pixel, leaving the padding
    // bytes untouched.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            for (int32_t b = 0; b < bytesPerPixel(c.format); ++b)
                source.pixel(x, y)[b] = c.pixels[std::size_t(y * rowBytes + x * bytesPerPixel(c.format) + b)];
    // Snapshot, padding included, to check afterwards that keying only reads the source.
    const std::vector<uint8_t> before = source.bytes();

    const std::shared_ptr<Image> keyed = applyColorKey(source, c.key);

    EXPECT_EQ(keyed->getFormat(), PixelFormat::Bgra32);
    EXPECT_EQ(keyed->getWidth(), 2);
    EXPECT_EQ(keyed->getHeight(), 2);
    EXPECT_EQ(testing::imageRows(*keyed), c.keyed);
    // The source must come back byte for byte as it was.
    EXPECT_EQ(source.bytes(), before);
    // The source must have been read-locked exactly once and unlocked exactly once.
    EXPECT_EQ(source.readLocks(), 1);
    EXPECT_EQ(source.readUnlocks(), 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, ColorKey, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& c) { return c.param.name; });

TEST(ColorKeyErrors, InvalidImagesAreRefused) {
    const TestImage unknownFormat(2, 2, static_cast<PixelFormat>(9));
    // Four Bgr24 pixels need 12 bytes per row, but the pitch is only 11.
    const TestImage pitchBelowRow(4, 2, PixelFormat::Bgr24, 0, 11);
    // The casts give the initialiser list one element type, IImage pointers, for both images.
    for (const IImage* image :
         {static_cast<const IImage*>(&unknownFormat), static_cast<const IImage*>(&pitchBelowRow)}) {
        try {
            applyColorKey(*image, Color::gray(0));
            // Reached only when applyColorKey returned instead of throwing IoException.
            ADD_FAILURE() << "accepted";
        } catch (const IoException& e) {
            EXPECT_STREQ(e.what(), "Invalid image in tessary::applyColorKey method.");
        }
    }
}

TEST(ColorKeyErrors, AnEmptyImageGivesAnEmptyOne) {
    // Zero width with a non-zero height and pitch.
    const TestImage empty(0, 3, PixelFormat::Gray8, 0, 1);
    // An empty source is not refused: it yields an image of the same 0 × 3 size.
    const std::shared_ptr<Image> keyed = applyColorKey(empty, Color::gray(0));
    EXPECT_EQ(keyed->getWidth(), 0);
    EXPECT_EQ(keyed->getHeight(), 3);
}

}  // namespace
}  // namespace tessary
