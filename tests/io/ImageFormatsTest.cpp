// JPEG and BMP files in: the format each gives, told by content and not by
// name, from a file, a stream or memory alike; and damaged or hostile files
// refused with IoException.

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <tessary/io/LoadImageFile.h>
#include <tessary/io/MemoryStreamReader.h>
#include <tessary/thread/Exception.h>
#include "tests/io/ImageFixtures.h"
#include "tests/io/PngFixture.h"
#include "tests/io/SavedPictures.h"

namespace tessary {
namespace {

// Both sides of every comparison below are taken through the same row extraction.
std::vector<uint8_t> rowsOf(const Image& image) { return testing::imageRows(image); }

// --- JPEG -----------------------------------------------------------------------

struct JpegCase {
    const char* name;
    int components;
    bool progressive;
    uint32_t width;
    uint32_t height;
    PixelFormat format;
};

// Lets googletest print a case by its name in failure messages.
void PrintTo(const JpegCase& c, std::ostream* os) { *os << c.name; }

// Grey and colour, baseline and progressive, sizes on and off the 8-pixel block grid, and a single
// pixel.
const JpegCase kJpegCases[] = {
    {"grey", 1, false, 19, 11, PixelFormat::Gray8},
    {"colour", 3, false, 33, 17, PixelFormat::Bgr24},
    {"colourProgressive", 3, true, 40, 29, PixelFormat::Bgr24},
    {"greyProgressive", 1, true, 8, 8, PixelFormat::Gray8},
    {"onePixel", 3, false, 1, 1, PixelFormat::Bgr24},
};

class JpegFiles : public ::testing::TestWithParam<JpegCase> {};

// libjpeg's own decoding of the same file is the reference: the loader must
// give exactly those samples, in blue, green, red order.
TEST_P(JpegFiles, DecodeAsLibjpegDoesInTheFormatOfAPngOfTheSameContent) {
    const JpegCase& c = GetParam();
    // The width doubles as the seed, so each case gets its own noise.
    testing::JpegPicture picture = testing::makeJpegPicture(c.width, c.height, c.components, c.width);
    picture.progressive = c.progressive;
    const std::vector<uint8_t> jpeg = testing::encodeJpeg(picture);

    const std::shared_ptr<Image> image = loadImage(jpeg.data(), jpeg.size());

    EXPECT_EQ(image->getWidth(), int32_t(c.width));
    EXPECT_EQ(image->getHeight(), int32_t(c.height));
    EXPECT_EQ(image->getFormat(), c.format);
    // Exact equality with libjpeg's own decoding of the same bytes, sized from the frame header.
    EXPECT_EQ(rowsOf(*image), testing::decodeJpegWithLibjpeg(jpeg));
}

// Test names come from the case names, which googletest requires to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, JpegFiles, ::testing::ValuesIn(kJpegCases),
                         [](const ::testing::TestParamInfo<JpegCase>& c) { return c.param.name; });

// Channel order checked apart from the reference: flat colours come back
// with blue first, within the compression's error.
TEST(JpegColours, FlatColoursComeBackBlueFirst) {
    struct Flat {
        int components;
        std::vector<uint8_t> sample;  // as stored: RGB, or CMYK inverted as Adobe writes it
        std::vector<uint8_t> bgr;
    };
    // Each entry gives the samples as stored and the blue-first bytes expected: stored 250, 10, 20
    // must come back as 20, 10, 250.
    const Flat flats[] = {
        {3, {250, 10, 20}, {20, 10, 250}},
        {3, {0, 128, 255}, {255, 128, 0}},
        // Cyan 0, magenta and yellow full, no black: red. Inverted: 255, 0, 0, 255.
        {4, {255, 0, 0, 255}, {0, 0, 255}},
        // Half black over no ink: grey 128.
        {4, {255, 255, 255, 128}, {128, 128, 128}},
    };
    for (const Flat& flat : flats) {
        testing::JpegPicture picture;
        picture.width = 16;
        picture.height = 16;
        picture.components = flat.components;
        // 256 copies of the sample fill the 16 by 16 picture.
        for (int i = 0; i < 256; ++i)
            picture.samples.insert(picture.samples.end(), flat.sample.begin(), flat.sample.end());
        const std::vector<uint8_t> jpeg = testing::encodeJpeg(picture);

        const std::shared_ptr<Image> image = loadImage(jpeg.data(), jpeg.size());

        // Four-component CMYK files must also come out as blue, green, red.
        ASSERT_EQ(image->getFormat(), PixelFormat::Bgr24);
        const std::vector<uint8_t> rows = rowsOf(*image);
        // Each byte must be within 3 of the expected channel, with i % 3 choosing blue, green or
        // red.
        for (std::size_t i = 0; i < rows.size(); ++i)
            ASSERT_NEAR(rows[i], flat.bgr[i % 3], 3)
                << "byte " << i << " of a " << flat.components << "-component file";
    }
}

// --- BMP ------------------------------------------------------------------------

struct BmpCase {
    const char* name;
    int bitsPerPixel;
    uint32_t infoBytes;
    bool topDown;
    std::size_t distinctColours;
    bool allTransparent;  // every fourth byte 0
};

void PrintTo(const BmpCase& c, std::ostream* os) { *os << c.name; }

// 13 by 7 is 91 pixels; the palette cases ask for no more colours than their depth holds: 200 of
// 256, 16 of 16, 2 of 2.
const BmpCase kBmpCases[] = {
    {"bits24", 24, 40, false, 1000, false},
    {"bits24TopDown", 24, 40, true, 1000, false},
    {"bits16", 16, 40, false, 1000, false},
    {"bits8Palette", 8, 40, false, 200, false},
    {"bits4Palette", 4, 40, false, 16, false},
    {"bits1Palette", 1, 40, true, 2, false},
    {"bits32WithAlpha", 32, 40, false, 1000, false},
    {"bits32AllZeroFourthBytesIsOpaque", 32, 40, false, 1000, true},
    {"bits32V5AlphaMask", 32, 124, true, 1000, false},
};

class BmpFiles : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpFiles, DecodeToTheFormatOfAPngOfTheSameContent) {
    const BmpCase& c = GetParam();
    // 13 pixels wide: rows need padding at every depth.
    testing::BmpPicture picture =
        testing::makeBmpPicture(13, 7, c.bitsPerPixel, c.distinctColours, uint32_t(c.bitsPerPixel));
    // The depth was the seed, so cases of the same depth share their pixels; these two fields are
    // set afterwards because makeBmpPicture leaves 40 bytes and bottom-up.
    picture.infoBytes = c.infoBytes;
    picture.topDown = c.topDown;
    // With every alpha at 0, expectedBmpRows expects 255 in the fourth bytes.
    if (c.allTransparent)
        for (testing::Rgba& p : picture.pixels) p.a = 0;
    const std::vector<uint8_t> bmp = testing::encodeBmp(picture);

    const std::shared_ptr<Image> image = loadImage(bmp.data(), bmp.size());

    EXPECT_EQ(image->getWidth(), 13);
    EXPECT_EQ(image->getHeight(), 7);
    EXPECT_EQ(image->getFormat(), testing::expectedBmpFormat(picture));
    EXPECT_EQ(rowsOf(*image), testing::expectedBmpRows(picture));
}

INSTANTIATE_TEST_SUITE_P(Kinds, BmpFiles, ::testing::ValuesIn(kBmpCases),
                         [](const ::testing::TestParamInfo<BmpCase>& c) { return c.param.name; });

// --- Every route to a decoder ---------------------------------------------------

struct SampleFile {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    // What may be cut off with the picture still whole: the decoders stop at
    // the end of the pixels and read no further (a JPEG file's end-of-image
    // marker, a PNG file's IEND chunk).
    std::size_t unreadTail;
};

void PrintTo(const SampleFile& c, std::ostream* os) { *os << c.name; }

// At 300 by 200 the file is long enough that truncation past 600 bytes is sampled with a step.
std::vector<uint8_t> sampleJpeg() { return testing::encodeJpeg(testing::makeJpegPicture(300, 200, 3, 1)); }

// 301 pixels at 24 bits make 903-byte rows padded to 904, so the file is 54 + 5 × 904 = 4574
// bytes.
std::vector<uint8_t> sampleBmp() { return testing::encodeBmp(testing::makeBmpPicture(301, 5, 24, 500, 2)); }

std::vector<uint8_t> samplePng() {
    return testing::encodePng(testing::makeRandomPicture(31, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8, 3));
}

// Tails: 2 for a JPEG file's end-of-image marker, 12 for a PNG file's empty IEND chunk (length,
// type and CRC), 0 for BMP, where every byte must be present.
const SampleFile kSamples[] = {{"jpeg", sampleJpeg, 2}, {"bmp", sampleBmp, 0}, {"png", samplePng, 12}};

class EveryRoute : public ::testing::TestWithParam<SampleFile> {};

// The kind is told by the first bytes: names that say otherwise are ignored.
TEST_P(EveryRoute, FileStreamAndMemoryGiveTheSamePicture) {
    const std::vector<uint8_t> bytes = GetParam().bytes();
    testing::TemporaryDirectory dir;
    // The .gif ending names the wrong kind, so a loader that chose by name would fail here.
    const std::string path = dir.file("misleading.name.gif");
    testing::writeFile(path, bytes);

    const std::shared_ptr<Image> fromMemory = loadImage(bytes.data(), bytes.size());
    const std::shared_ptr<Image> fromFile = loadImageFile(path);
    // The same bytes reach the loader through a MemoryStreamReader.
    const std::shared_ptr<Image> fromStream = loadImage(std::make_shared<MemoryStreamReader>(bytes));

    // File and stream are each held to the result from memory.
    for (const auto& other : {fromFile, fromStream}) {
        EXPECT_EQ(other->getWidth(), fromMemory->getWidth());
        EXPECT_EQ(other->getHeight(), fromMemory->getHeight());
        EXPECT_EQ(other->getFormat(), fromMemory->getFormat());
        EXPECT_EQ(rowsOf(*other), rowsOf(*fromMemory));
    }
}

// Every file cut short is refused, whatever the length: never a crash, a
// picture made up of what is missing or another kind of error.
TEST_P(EveryRoute, EveryTruncationIsRefusedWithIoException) {
    const std::vector<uint8_t> bytes = GetParam().bytes();
    // Every length up to 600 bytes, then a few hundred spread over the rest.
    const std::size_t step = bytes.size() > 600 ? (bytes.size() - 600) / 300 + 1 : 1;
    // Lengths 0 to 599 are tried one by one, then one every step bytes; the full length itself is
    // never tried.
    for (std::size_t length = 0; length < bytes.size(); length += length < 600 ? 1 : step) {
        std::shared_ptr<Image> image;
        try {
            // Only IoException counts as a refusal; any other exception escapes and fails the
            // test.
            image = loadImage(bytes.data(), length);
        } catch (const IoException&) {
            continue;
        }
        // An accepted cut may drop only the unread tail: a JPEG 2 bytes short passes, one 3 bytes
        // short fails the check.
        EXPECT_GE(length + GetParam().unreadTail, bytes.size())
            << GetParam().name << " cut to " << length << " bytes was accepted";
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryRoute, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<SampleFile>& c) { return c.param.name; });

TEST(LoadImageFile, AStringPathNamesTheSameFileAsACharPointer) {
    testing::TemporaryDirectory dir;
    const std::string path = dir.file("picture.png");
    testing::writeFile(path, samplePng());
    // Both overloads must read the same file to the same rows.
    EXPECT_EQ(rowsOf(*loadImageFile(path)), rowsOf(*loadImageFile(path.c_str())));
    // A missing file is expected to throw Win32Exception.
    EXPECT_THROW(loadImageFile(dir.file("absent.png")), Win32Exception);
}

// --- Hostile files --------------------------------------------------------------

struct HostileCase {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    const char* method;  // named by the error
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// Writes value little-endian at offset at, as BMP fields are stored.
void put32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Returns a generator: each call encodes a fresh 9 by 6 BMP with seed 4 and applies damage. At 24
// bits the rows are 28 bytes, giving 168 bytes of pixels after a 54-byte start, 222 in all; at 8
// bits only 3 colours are drawn.
std::function<std::vector<uint8_t>()> bmpWith(std::function<void(std::vector<uint8_t>&)> damage,
                                              int bitsPerPixel = 24) {
    return [=] {
        std::vector<uint8_t> bmp =
            testing::encodeBmp(testing::makeBmpPicture(9, 6, bitsPerPixel, bitsPerPixel == 8 ? 3 : 100, 4));
        damage(bmp);
        return bmp;
    };
}

// The offset of a JPEG marker's segment (at its 0xFF).
std::size_t findMarker(const std::vector<uint8_t>& jpeg, uint8_t marker) {
    // Finds the first 0xFF followed by the marker byte, from offset 2 on, past the start-of-image
    // marker; throws when there is none.
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == marker) return i;
    throw std::runtime_error("marker not found");
}

std::function<std::vector<uint8_t>()> jpegWith(std::function<void(std::vector<uint8_t>&)> damage) {
    return [=] {
        // A 64 by 48 baseline colour file, so findMarker(jpeg, 0xc0) finds its frame header.
        std::vector<uint8_t> jpeg = testing::encodeJpeg(testing::makeJpegPicture(64, 48, 3, 9));
        damage(jpeg);
        return jpeg;
    };
}

// Frame header bytes counted from the 0xFF: 2 and 3 length, 4 precision, 5 and 6 height, 7 and 8
// width, all big-endian.
void setJpegSize(std::vector<uint8_t>& jpeg, uint32_t width, uint32_t height) {
    const std::size_t frame = findMarker(jpeg, 0xc0);
    jpeg[frame + 5] = uint8_t(height >> 8);
    jpeg[frame + 6] = uint8_t(height);
    jpeg[frame + 7] = uint8_t(width >> 8);
    jpeg[frame + 8] = uint8_t(width);
}

// Each entry damages one field of a valid file and names the method whose message must appear. BMP
// offsets follow encodeBmp: 10 pixel offset, 14 header size, 18 width, 22 height, 28 depth, 30
// compression. A height of 7 on the 24-bit file needs 7 × 28 = 196 bytes of pixels where 168 are
// present. In the 8-bit file, size − 4 is the ninth pixel of the last stored 12-byte row. 16384 by
// 16384 is 268435456 pixels.
const HostileCase kHostileCases[] = {
    {"bmpWidthOverTheLimit", bmpWith([](auto& b) { put32(b, 18, 16385); }), "tessary::decodeBmp"},
    {"bmpHeightOverTheLimit", bmpWith([](auto& b) { put32(b, 22, 16385); }), "tessary::decodeBmp"},
    {"bmpPixelsOverTheByteLimit", bmpWith([](auto& b) { put32(b, 18, 16384), put32(b, 22, 16384); }),
     "tessary::decodeBmp"},
    {"bmpNegativeWidth", bmpWith([](auto& b) { put32(b, 18, uint32_t(-9)); }), "tessary::decodeBmp"},
    {"bmpMostNegativeHeight", bmpWith([](auto& b) { put32(b, 22, 0x80000000u); }), "tessary::decodeBmp"},
    {"bmpZeroHeight", bmpWith([](auto& b) { put32(b, 22, 0); }), "tessary::decodeBmp"},
    {"bmpMoreRowsThanTheFileHolds", bmpWith([](auto& b) { put32(b, 22, 7); }), "tessary::decodeBmp"},
    {"bmpPixelOffsetPastTheEnd", bmpWith([](auto& b) { put32(b, 10, 0xfffffff0u); }), "tessary::decodeBmp"},
    {"bmpSevenBitsPerPixel", bmpWith([](auto& b) { b[28] = 7; }), "tessary::decodeBmp"},
    {"bmpRunLengthEncoded", bmpWith([](auto& b) { put32(b, 30, 1); }, 8), "tessary::decodeBmp"},
    {"bmpUnknownHeader", bmpWith([](auto& b) { put32(b, 14, 41); }), "tessary::decodeBmp"},
    // Three colours in the palette, an index of 3 in the pixels.
    {"bmpIndexPastThePalette", bmpWith([](auto& b) { b[b.size() - 4] = 3; }, 8), "tessary::decodeBmp"},
    {"bmpHeaderAlone",
     [] {
         // A BMP signature and two more bytes, with no headers.
         return std::vector<uint8_t>{'B', 'M', 0, 0};
     },
     "tessary::decodeBmp"},
    {"jpegWidthOverTheLimit", jpegWith([](auto& j) { setJpegSize(j, 16385, 48); }), "tessary::JpegLoader::JpegLoader"},
    {"jpegPixelsOverTheByteLimit", jpegWith([](auto& j) { setJpegSize(j, 16384, 16384); }),
     "tessary::JpegLoader::JpegLoader"},
    {"jpegZeroHeight", jpegWith([](auto& j) { setJpegSize(j, 64, 0); }), "tessary::JpegLoader::JpegLoader"},
    {"jpegNoFrame", jpegWith([](auto& j) { j[findMarker(j, 0xc0) + 1] = 0xe5; }), "tessary::JpegLoader::JpegLoader"},
    // Entropy-coded data overwritten: libjpeg would warn and go on.
    {"jpegCorruptData", jpegWith([](auto& j) {
         // For 3 components the start-of-scan segment is 14 bytes from its 0xFF, so the overwrite
         // starts 26 bytes into the entropy-coded data and covers 60 bytes.
         const std::size_t scan = findMarker(j, 0xda);
         // The headers still read cleanly, so the expected error names loadImpl rather than the
         // constructor.
         std::memset(j.data() + scan + 40, 0xff, 60);
     }),
     "tessary::JpegLoader::loadImpl"},
    {"jpegSignatureAlone",
     [] {
         // A start-of-image marker followed by a lone 0xFF.
         return std::vector<uint8_t>{0xff, 0xd8, 0xff};
     },
     "tessary::JpegLoader::JpegLoader"},
};

class HostileFiles : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFiles, AreRefusedWithIoException) {
    const std::vector<uint8_t> bytes = GetParam().bytes();
    // The message must match exactly, method name included.
    const std::string expected = std::string("Invalid file format in ") + GetParam().method + " method.";
    // Route 0 reads from memory and route 1 from a stream, and each must refuse with the same
    // message.
    for (int route = 0; route < 2; ++route) {
        try {
            if (route == 0) {
                loadImage(bytes.data(), bytes.size());
            } else {
                loadImage(std::make_shared<MemoryStreamReader>(bytes));
            }
            // Reached only when no exception was thrown.
            ADD_FAILURE() << "accepted";
        } catch (const IoException& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileFiles, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& c) { return c.param.name; });

}  // namespace
}  // namespace tessary
