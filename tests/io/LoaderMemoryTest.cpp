// How much memory loading a file takes besides the picture it yields, counted
// by the replaced operator new of this test program.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include <tessary/io/LoadImageFile.h>
#include <tessary/thread/Exception.h>
#include "tests/io/CountingAllocator.h"
#include "tests/io/ImageFixtures.h"
#include "tests/io/PngFixture.h"

namespace tessary {
namespace {

struct MemoryCase {
    const char* name;
    int colorType;
    bool interlaced;
    std::size_t textBytes;  // 0: no text chunk
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

// Pictures of a few MiB, so the decoder's fixed costs (its state, zlib's
// window, the file reader's buffer) stay well inside the allowance.
constexpr uint32_t kWidth = 1024;
constexpr uint32_t kHeight = 768;
constexpr double kAllowance = 1.2;

const MemoryCase kMemoryCases[] = {
    {"rgbaInterlaced", PNG_COLOR_TYPE_RGB_ALPHA, true, 0},
    {"rgbaProgressive", PNG_COLOR_TYPE_RGB_ALPHA, false, 0},
    {"paletteInterlaced", PNG_COLOR_TYPE_PALETTE, true, 0},
    {"greyInterlaced", PNG_COLOR_TYPE_GRAY, true, 0},
    // Larger than the picture: it must be passed over, not held.
    {"rgbaWithNineMebibytesOfText", PNG_COLOR_TYPE_RGB_ALPHA, false, std::size_t{9} << 20},
};

class LoaderMemoryTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(LoaderMemoryTest, PeakStaysWithinTheAllowanceOverThePicture) {
    const MemoryCase& c = GetParam();
    testing::PngPicture picture = testing::makeRandomPicture(kWidth, kHeight, c.colorType, 8, 17);
    picture.interlaced = c.interlaced;
    picture.compressionLevel = 1;
    std::vector<uint8_t> png = testing::encodePng(picture);
    if (c.textBytes != 0) {
        std::vector<uint8_t> text(c.textBytes, 'a');
        std::copy_n("Comment", 8, text.begin());
        testing::insertChunk(png, testing::listChunks(png).at(1).offset, "tEXt", text);
    }
    testing::TemporaryDirectory dir;
    testing::writeFile(dir.file("picture.png"), png);
    png = {};
    picture = {};

    const std::size_t before = testing::liveBytes();
    testing::resetPeakBytes();
    const std::shared_ptr<Image> image = loadImageFile(dir.file("picture.png").c_str());
    const std::size_t peak = testing::peakBytes() - before;

    const std::size_t decoded = std::size_t(image->getPitch()) * std::size_t(image->getHeight());
    EXPECT_LE(double(peak), kAllowance * double(decoded)) << "peak " << peak << " bytes for a picture of " << decoded
                                                          << " bytes: " << double(peak) / double(decoded) << " times";
}

INSTANTIATE_TEST_SUITE_P(Files, LoaderMemoryTest, ::testing::ValuesIn(kMemoryCases),
                         [](const ::testing::TestParamInfo<MemoryCase>& c) { return c.param.name; });

// --- Out of memory -------------------------------------------------------------

// What a load that met a failed allocation ended with.
enum class Outcome { Loaded, OutOfMemory, BadFile, OtherError };

const char* toString(Outcome outcome) {
    switch (outcome) {
        case Outcome::Loaded: return "loaded";
        case Outcome::OutOfMemory: return "out of memory";
        case Outcome::BadFile: return "IoException";
        case Outcome::OtherError: return "another error";
    }
    return "?";
}

Outcome loadOnce(const std::function<std::shared_ptr<Image>()>& load, std::shared_ptr<Image>* image) {
    try {
        *image = load();
        return Outcome::Loaded;
    } catch (const std::bad_alloc&) {
        return Outcome::OutOfMemory;
    } catch (const IoException&) {
        return Outcome::BadFile;
    } catch (const Exception& e) {
        // libpng's structures refused: the loader's own out-of-memory report.
        return std::strncmp(e.what(), "Out of memory in ", 17) == 0 ? Outcome::OutOfMemory : Outcome::OtherError;
    } catch (...) {
        return Outcome::OtherError;
    }
}

std::vector<uint8_t> pixelsOf(const Image& image) {
    ImageReadLock pixels(image);
    return std::vector<uint8_t>(pixels.pixels(), pixels.pixels() + std::size_t(image.getPitch()) * image.getHeight());
}

struct OutOfMemoryCase {
    const char* name;
    std::function<std::vector<uint8_t>()> file;
};

void PrintTo(const OutOfMemoryCase& c, std::ostream* os) { *os << c.name; }

std::function<std::vector<uint8_t>()> pngOf(int colorType, int bitDepth, bool interlaced, bool transparency) {
    return [=] {
        testing::PngPicture picture = testing::makeRandomPicture(37, 23, colorType, bitDepth, 5);
        picture.interlaced = interlaced;
        if (transparency) picture.transparency = std::vector<uint16_t>{0, 128};
        return testing::encodePng(picture);
    };
}

std::function<std::vector<uint8_t>()> jpegOf(int components, bool progressive) {
    return [=] {
        testing::JpegPicture picture = testing::makeJpegPicture(37, 23, components, 5);
        picture.progressive = progressive;
        return testing::encodeJpeg(picture);
    };
}

std::function<std::vector<uint8_t>()> bmpOf(int bitsPerPixel) {
    return [=] { return testing::encodeBmp(testing::makeBmpPicture(37, 23, bitsPerPixel, 200, 5)); };
}

// libjpeg allocates with malloc, out of this count's sight: for JPEG files
// the failures reach the loader's own memory and the picture's.
const OutOfMemoryCase kOutOfMemoryCases[] = {
    {"pngRgb", pngOf(PNG_COLOR_TYPE_RGB, 8, false, false)},
    {"pngRgbaInterlaced", pngOf(PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false)},
    {"pngPaletteWithTransparency", pngOf(PNG_COLOR_TYPE_PALETTE, 4, false, true)},
    {"pngGrey16Interlaced", pngOf(PNG_COLOR_TYPE_GRAY, 16, true, false)},
    {"jpegColour", jpegOf(3, false)},
    {"jpegCmykProgressive", jpegOf(4, true)},
    {"bmp8Palette", bmpOf(8)},
    {"bmp32", bmpOf(32)},
};

class LoaderOutOfMemory : public ::testing::TestWithParam<OutOfMemoryCase> {};

// Each allocation of a valid file's load fails in turn, from the file reader's
// first to the picture's: every one is reported as running out of memory (or
// survived), never as a bad file, and none leaks.
TEST_P(LoaderOutOfMemory, EveryFailedAllocationIsReportedAsSuch) {
    testing::TemporaryDirectory dir;
    const std::string path = dir.file("picture");
    testing::writeFile(path, GetParam().file());
    const std::vector<uint8_t> expected = pixelsOf(*loadImageFile(path.c_str()));

    int failuresSeen = 0;
    for (long k = 0;; ++k) {
        ASSERT_LT(k, 100000) << "the load never ends";
        const std::size_t before = testing::liveBytes();
        std::shared_ptr<Image> image;
        testing::failAllocationAfter(k);
        const Outcome outcome = loadOnce([&] { return loadImageFile(path.c_str()); }, &image);
        testing::disarmFailure();
        if (!testing::armedFailureHappened()) {
            ASSERT_EQ(outcome, Outcome::Loaded);
            EXPECT_EQ(pixelsOf(*image), expected);
            break;
        }
        ++failuresSeen;
        if (outcome == Outcome::Loaded) {
            EXPECT_EQ(pixelsOf(*image), expected) << "allocation " << k << " failed, yet the load went on";
        } else {
            EXPECT_EQ(outcome, Outcome::OutOfMemory) << "allocation " << k << ": " << toString(outcome);
        }
        image.reset();
        EXPECT_EQ(testing::liveBytes(), before) << "allocation " << k << " failed";
    }
    EXPECT_GT(failuresSeen, 5);
    RecordProperty("allocationPoints", failuresSeen);
}

INSTANTIATE_TEST_SUITE_P(Files, LoaderOutOfMemory, ::testing::ValuesIn(kOutOfMemoryCases),
                         [](const ::testing::TestParamInfo<OutOfMemoryCase>& c) { return c.param.name; });

}  // namespace
}  // namespace tessary
