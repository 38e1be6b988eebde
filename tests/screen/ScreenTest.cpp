// The Screen without its frame thread: what it accepts, what its factories
// make, and exactly which pixels presentBand copies.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include <tessary/pixel/Image.h>
#include <tessary/screen/Screen.h>
#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/ImageSprite.h>
#include <tessary/sprite/SpriteManager.h>
#include "platform/MemoryDeviceContext.h"
#include "tests/screen/ScreenTestSupport.h"

namespace tessary {
namespace {

TEST(ScreenConstructionTest, AcceptsWidthsFromOneTo8192AndPositiveHeights) {
    struct Case {
        int32_t width;
        int32_t height;
        bool accepted;
    };
    const Case cases[] = {
        {1, 1, true},     {800, 600, true}, {8192, 3, true}, {0, 600, false},
        {-1, 600, false}, {8193, 1, false}, {800, 0, false}, {800, -600, false},
    };
    // The context is only 1 x 1 while screens up to 8192 wide are built on it, so the constructor
    // is expected to accept a screen larger than the context it presents into.
    MemoryDeviceContext dc(1, 1);
    // Each case checks one edge: widths 1 and 8192 are accepted while 0, -1 and 8193 are refused,
    // and any height of zero or below is refused.
    for (const Case& c : cases) {
        if (c.accepted) {
            Screen screen(dc, c.width, c.height, fixedWorkers(1));
            EXPECT_EQ(c.width, screen.getWidth());
            EXPECT_EQ(c.height, screen.getHeight());
            // A newly built screen is expected to have no frame thread running until it is
            // started.
            EXPECT_FALSE(screen.isRunning());
        } else {
            // The streamed size names the failing case in the gtest message.
            EXPECT_THROW(Screen(dc, c.width, c.height, fixedWorkers(1)), std::invalid_argument)
                << c.width << " x " << c.height;
        }
    }
    // A default-built WorkerCount holds nothing to call, and the constructor is expected to refuse
    // it just as it refuses a bad size.
    EXPECT_THROW(Screen(dc, 10, 10, WorkerCount()), std::invalid_argument);
}

// A WorkerCount is something called for a count: singleWorker gives 1, fixedWorkers(n) gives n,
// and onePerProcessor gives at least 1.
TEST(ScreenConstructionTest, WorkerCountsOfTheTwoPrograms) {
    EXPECT_EQ(1u, singleWorker()());
    EXPECT_EQ(3u, fixedWorkers(3)());
    EXPECT_GE(onePerProcessor()(), 1u);
}

TEST(ScreenFactoryTest, SpritesAreFiledHiddenAndShareTheScreensParts) {
    MemoryDeviceContext dc(100, 50);
    Screen screen(dc, 100, 50, fixedWorkers(1));
    // Both factories are expected to file the new sprite with the screen's SpriteManager under the
    // given id, hidden, fully opaque and in the Normal blend mode.
    const auto rect = screen.createFillRectSprite(7, Rect{1, 2, 30, 40}, 3, Color::rgb(1, 2, 3));
    const auto image = testing::makePatternImage(4, 4, 1);
    const auto picture = screen.createImageSprite(8, 5, 6, 2, image);

    const auto manager = screen.getSpriteManager();
    ASSERT_EQ(2u, manager->getEntries().size());
    EXPECT_EQ(rect, manager->find(7));
    EXPECT_EQ(picture, manager->find(8));
    EXPECT_FALSE(rect->isVisible());
    EXPECT_FALSE(picture->isVisible());
    EXPECT_EQ(255, rect->getOpacity());
    EXPECT_EQ(BlendMode::Normal, picture->getBlendMode());
    EXPECT_EQ(image, picture->getImage());
    // The image sprite's rect starts at the given position and takes the image's size: (5, 6) plus
    // 4 x 4 gives {5, 6, 9, 10}.
    EXPECT_EQ((Rect{5, 6, 9, 10}), picture->getRect());
}

TEST(ScreenFactoryTest, RefusesAnImageSpriteWithoutImageAndFilesNothing) {
    MemoryDeviceContext dc(10, 10);
    Screen screen(dc, 10, 10, fixedWorkers(1));
    // The call throws before anything is filed, so the manager is still expected to be empty
    // afterwards.
    EXPECT_THROW(screen.createImageSprite(1, 0, 0, 0, nullptr), std::invalid_argument);
    EXPECT_TRUE(screen.getSpriteManager()->getEntries().empty());
}

TEST(ScreenFactoryTest, RefusesAnEmptyFrameCallback) {
    MemoryDeviceContext dc(10, 10);
    Screen screen(dc, 10, 10, fixedWorkers(1));
    EXPECT_THROW(screen.addFrameCallback(FrameCallback()), std::invalid_argument);
}

TEST(ScreenFactoryTest, TheManagerOutlivesTheScreenOnlyThroughItsHolders) {
    MemoryDeviceContext dc(10, 10);
    // Only weak pointers are kept, so the test itself never holds the sprite or the manager alive.
    std::weak_ptr<FillRectSprite> sprite;
    std::weak_ptr<SpriteManager> manager;
    {
        Screen screen(dc, 10, 10, fixedWorkers(1));
        sprite = screen.createFillRectSprite(1, Rect{0, 0, 5, 5}, 0, Color::gray(9));
        manager = screen.getSpriteManager();
    }
    // Once the screen is destroyed, both pointers are expected to expire, because nothing outside
    // the screen held a shared pointer to either of them.
    EXPECT_TRUE(sprite.expired());
    EXPECT_TRUE(manager.expired());
}

// A band of `rows` rows over the screen's width whose pixels all differ, with
// a fourth byte that must never reach the window.
std::shared_ptr<Image> makeBand(int32_t width, int32_t rows) {
    // Bgrx32 has a fourth byte per pixel; it is filled with 0xA5 so that any copy of it into the
    // window shows up in the comparison.
    auto band = std::make_shared<Image>(width, rows, PixelFormat::Bgrx32);
    ImageWriteLock pixels(*band);
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Rows are reached through getPitch, since a row may span more bytes than 4 * width.
            uint8_t* p = pixels.pixels() + static_cast<std::ptrdiff_t>(y) * band->getPitch() + 4 * x;
            // Blue holds the low byte of x and green the high byte, so the 800 columns stay
            // distinct; red is the row plus 1, which runs from 1 to 10 and so never equals the
            // background's 0xC0.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(x >> 8);
            p[2] = static_cast<uint8_t>(y + 1);
            p[3] = 0xA5;
        }
    }
    return band;
}

// Mirrors makeBand as a little-endian 32-bit value with a zero top byte; for example x 300 (0x12C)
// in band row 2 gives 0x0003012C.
uint32_t expectedBandPixel(int32_t x, int32_t bandRow) {
    return static_cast<uint32_t>(x & 0xFF) | static_cast<uint32_t>((x >> 8) & 0xFF) << 8 |
           static_cast<uint32_t>(bandRow + 1) << 16;
}

// Its top byte is zero as well, so a window pixel outside the written rect must match it exactly.
constexpr uint32_t kBackground = 0x00C0FFEE;

struct PresentCase {
    const char* name;
    Rect dirty;
    int32_t bandTop;
    // A written rect is what the dirty rect becomes after clipping to the band's rows and the
    // window's 800 x 600.
    Rect written;  // empty: nothing reaches the window
};

// Lets gtest print a case by its name instead of dumping its raw bytes.
void PrintTo(const PresentCase& c, std::ostream* os) { *os << c.name; }

std::string presentCaseName(const ::testing::TestParamInfo<PresentCase>& param) { return param.param.name; }

class PresentBandTest : public ::testing::TestWithParam<PresentCase> {};

// The band holds rows 0 to 9, so window row y is expected to receive band row y - bandTop, and
// only inside the written rect.
TEST_P(PresentBandTest, WindowPixelsReceiveBandRowYMinusBandTop) {
    const PresentCase& c = GetParam();
    MemoryDeviceContext dc(800, 600, kBackground);
    Screen screen(dc, 800, 600, fixedWorkers(1));
    const auto band = makeBand(800, 10);
    screen.presentBand(*band, c.dirty, c.bandTop);

    const auto presentations = dc.getPresentations();
    // When clipping leaves nothing, the context is expected to record no presentation at all.
    if (isEmpty(c.written)) {
        EXPECT_TRUE(presentations.empty());
    } else {
        ASSERT_EQ(1u, presentations.size());
        EXPECT_EQ(c.written, presentations[0].dirty);
        // The band's top is expected to reach the context unchanged, even when the dirty rect was
        // clipped.
        EXPECT_EQ(c.bandTop, presentations[0].bandTop);
    }
    const auto picture = dc.getPicture();
    // Every window pixel is checked, so pixels written outside the rect are caught as well as
    // wrong ones inside it.
    for (int32_t y = 0; y < 600; ++y) {
        for (int32_t x = 0; x < 800; ++x) {
            const bool inside =
                x >= c.written.left && x < c.written.right && y >= c.written.top && y < c.written.bottom;
            const uint32_t expected = inside ? expectedBandPixel(x, y - c.bandTop) : kBackground;
            // The picture is read row-major, 800 pixels per row with no padding.
            const uint32_t actual = picture[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
            if (expected != actual) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): expected " << std::hex << expected << ", got "
                              << actual;
                // The test stops at the first mismatch so that one misplaced band does not flood
                // the log.
                return;
            }
        }
    }
}

// For example, RowsOutsideTheBandAreNotRead clips dirty rows 15 to 45 to the band's 20 to 30.
// BandHangingBelowTheWindow clips rows 595 to 605 to the window's 600. ZeroWidth, Inverted and
// BandAboveTheDirtyRows all clip to nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresentBandTest,
    ::testing::Values(PresentCase{"WholeBand", {0, 20, 800, 30}, 20, {0, 20, 800, 30}},
                      PresentCase{"PartOfTheBand", {100, 23, 300, 27}, 20, {100, 23, 300, 27}},
                      PresentCase{"FirstBand", {0, 0, 1, 1}, 0, {0, 0, 1, 1}},
                      PresentCase{"LastRowsOfTheWindow", {790, 595, 800, 600}, 590, {790, 595, 800, 600}},
                      PresentCase{"RowsOutsideTheBandAreNotRead", {0, 15, 800, 45}, 20, {0, 20, 800, 30}},
                      PresentCase{"ColumnsOutsideTheWindowAreDropped", {-5, 20, 900, 21}, 20, {0, 20, 800, 21}},
                      PresentCase{"BandHangingBelowTheWindow", {0, 595, 800, 605}, 595, {0, 595, 800, 600}},
                      PresentCase{"ZeroWidth", {5, 20, 5, 30}, 20, {}},
                      PresentCase{"Inverted", {300, 20, 100, 30}, 20, {}},
                      PresentCase{"BandAboveTheDirtyRows", {0, 40, 800, 50}, 20, {}}),
    presentCaseName);

TEST(PresentBandFormatTest, RefusesABandThatIsNot32BitsPerPixel) {
    MemoryDeviceContext dc(8, 8);
    Screen screen(dc, 8, 8, fixedWorkers(1));
    Image gray(8, 8, PixelFormat::Gray8);
    // Gray8 has one byte per pixel, so the band is expected to be refused before anything is
    // presented.
    EXPECT_THROW(screen.presentBand(gray, Rect{0, 0, 8, 8}, 0), std::invalid_argument);
    EXPECT_EQ(0u, dc.getPresentationCount());
}

}  // namespace
}  // namespace tessary
