// How much memory loading a file takes besides the picture it yields, counted
// by the replaced operator new of this test program.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <tessary/io/LoadImageFile.h>
#include "tests/io/CountingAllocator.h"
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

}  // namespace
}  // namespace tessary
