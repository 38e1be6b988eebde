// The in-memory window: what a presentation writes, what it records, and that
// presentations from many threads all arrive whole, also while the picture
// is read.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/MemoryDeviceContext.h"

namespace tessary {
namespace {

// Band pixels whose fourth byte is never 0, so that a copied fourth byte shows.
std::vector<uint8_t> makeBand(int32_t width, int32_t rows) {
    std::vector<uint8_t> band(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(rows));
    // Bytes 0 to 2 of each pixel take i * 31 + 7 truncated to eight bits, so neighbouring bytes
    // differ: i = 0, 1 and 2 give 7, 38 and 69, while i = 3 gives 0xEE.
    for (std::size_t i = 0; i < band.size(); ++i) band[i] = static_cast<uint8_t>(i % 4 == 3 ? 0xEE : i * 31 + 7);
    return band;
}

// Gives the value the picture should hold for a band pixel: the first byte goes in the lowest
// eight bits, the third in bits 16 to 23, and the fourth byte is left out.
uint32_t bandPixel(const std::vector<uint8_t>& band, int32_t width, int32_t row, int32_t column) {
    const std::size_t at = (static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + column) * 4;
    // Each byte is widened to uint32_t before the shift, so the shifts by 8 and 16 keep their
    // bits.
    return uint32_t{band[at]} | uint32_t{band[at + 1]} << 8 | uint32_t{band[at + 2]} << 16;
}

TEST(MemoryDeviceContextTest, StartsWithTheBackgroundWithoutAlpha) {
    MemoryDeviceContext dc(3, 2, 0xFF123456u);
    // The background's top byte 0xFF is dropped, so all six pixels read 0x123456, and construction
    // records no presentation.
    EXPECT_EQ(std::vector<uint32_t>(6, 0x123456u), dc.getPicture());
    EXPECT_EQ(0u, dc.getPresentationCount());
}

TEST(MemoryDeviceContextTest, RefusesSizesWithoutPixels) {
    // A zero or negative width or height is refused when the context is built; getPixel checks
    // both coordinates, and x = 2 is one past the last column of a 2-wide picture.
    EXPECT_THROW(MemoryDeviceContext(0, 5), std::invalid_argument);
    EXPECT_THROW(MemoryDeviceContext(5, -1), std::invalid_argument);
    MemoryDeviceContext dc(2, 2);
    EXPECT_THROW(dc.getPixel(2, 0), std::out_of_range);
    EXPECT_THROW(dc.getPixel(0, -1), std::out_of_range);
}

TEST(MemoryDeviceContextTest, CopiesTheDirtyRowsOfTheBandAndDropsTheFourthByte) {
    const int32_t width = 8;
    MemoryDeviceContext dc(width, 10, 0x010203u);
    const std::vector<uint8_t> band = makeBand(width, 3);
    // Band top 4 with dirty rows 5 and 6 means picture row y reads band row y - 4, so band rows 1
    // and 2 are copied.
    dc.present(band.data(), width * 4, Rect{2, 5, 6, 7}, 4);

    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 5 && y < 7;
            // Only columns 2 to 5 of rows 5 and 6 change; every other pixel keeps the background
            // 0x010203.
            EXPECT_EQ(inside ? bandPixel(band, width, y - 4, x) : 0x010203u, dc.getPixel(x, y)) << x << "," << y;
        }
    }
    const auto presentations = dc.getPresentations();
    ASSERT_EQ(1u, presentations.size());
    // The dirty rectangle lies wholly inside the picture, so it is recorded unchanged.
    EXPECT_EQ((Rect{2, 5, 6, 7}), presentations[0].dirty);
    EXPECT_EQ(4, presentations[0].bandTop);
}

TEST(MemoryDeviceContextTest, ClipsToThePictureAndRecordsWhatWasWritten) {
    struct Case {
        Rect dirty;
        Rect written;
    };
    // Each case uses a fresh 8x1 picture; written is the dirty rectangle clipped to it, or empty
    // when no pixel is left, and the record holds the clipped rectangle.
    const Case cases[] = {
        {{-3, 0, 2, 1}, {0, 0, 2, 1}},  // off the left edge
        {{6, 0, 20, 1}, {6, 0, 8, 1}},  // off the right edge
        {{0, 0, 8, 0}, {}},             // no rows
        {{5, 0, 3, 1}, {}},             // inverted
        {{9, 0, 12, 1}, {}},            // wholly outside
    };
    for (const Case& c : cases) {
        MemoryDeviceContext dc(8, 1);
        const std::vector<uint8_t> band = makeBand(8, 1);
        // Stride 32 is 8 pixels times 4 bytes, and band top 0 maps picture row 0 to band row 0.
        dc.present(band.data(), 32, c.dirty, 0);
        const auto presentations = dc.getPresentations();
        ASSERT_EQ(1u, presentations.size());
        EXPECT_EQ(c.written, presentations[0].dirty);
        for (int32_t x = 0; x < 8; ++x) {
            const bool inside = x >= c.written.left && x < c.written.right;
            // The default background here is 0, so pixels outside the written span read 0.
            EXPECT_EQ(inside ? bandPixel(band, 8, 0, x) : 0u, dc.getPixel(x, 0));
        }
    }
}

TEST(MemoryDeviceContextTest, KeepsOnlyTheCountWhenAskedTo) {
    // CountOnly still writes the pixels and counts each presentation, but it keeps no presentation
    // records.
    MemoryDeviceContext dc(4, 4, 0, MemoryDeviceContext::Recording::CountOnly);
    const std::vector<uint8_t> band = makeBand(4, 1);
    dc.present(band.data(), 16, Rect{0, 2, 4, 3}, 2);
    EXPECT_EQ(1u, dc.getPresentationCount());
    EXPECT_TRUE(dc.getPresentations().empty());
    EXPECT_EQ(bandPixel(band, 4, 0, 1), dc.getPixel(1, 2));
    // clearPresentations also resets the count.
    dc.clearPresentations();
    EXPECT_EQ(0u, dc.getPresentationCount());
}

TEST(MemoryDeviceContextTest, RecordsPresentationsFromManyThreadsInArrivalOrder) {
    const int32_t threads = 4;
    const int32_t each = 300;
    MemoryDeviceContext dc(16, threads);
    std::vector<std::thread> presenters;
    for (int32_t t = 0; t < threads; ++t) {
        // dc is captured by reference, and that holds because every thread is joined before dc
        // goes out of scope.
        presenters.emplace_back([&dc, t] {
            const std::vector<uint8_t> band = makeBand(16, 1);
            // Each thread writes its own row, and numbers its presentations by their width.
            for (int32_t i = 0; i < each; ++i) dc.present(band.data(), 64, Rect{0, t, 1 + i % 16, t + 1}, t);
        });
    }
    // Waits until all 1200 presentations (4 threads x 300) are counted, with a wide limit for slow
    // machines.
    EXPECT_TRUE(dc.waitForPresentationCount(threads * each, std::chrono::seconds(60)));
    for (std::thread& presenter : presenters) presenter.join();

    const auto presentations = dc.getPresentations();
    ASSERT_EQ(static_cast<std::size_t>(threads * each), presentations.size());
    std::vector<int32_t> seen(threads, 0);
    for (const auto& p : presentations) {
        // bandTop carries the thread index, so the records can be split by thread; within each
        // thread they must keep the order in which it sent them, however the threads interleave.
        const int32_t t = p.bandTop;
        // Thread t's i-th record has right edge 1 + i % 16; for example, i = 16 has right edge 1
        // again.
        EXPECT_EQ((Rect{0, t, 1 + seen[t] % 16, t + 1}), p.dirty);
        ++seen[t];
    }
    // Every thread's 300 presentations arrived, none lost or duplicated.
    EXPECT_EQ(std::vector<int32_t>(threads, each), seen);
}

// A reader of the picture waits for the presentations in progress and holds
// new ones back: every picture it reads has whole presentations only.
TEST(MemoryDeviceContextTest, ReadersNeverSeeAPresentationHalfWritten) {
    // Rows of 65536 pixels make each copy long, so a read that overlaps a copy would likely catch
    // a mixed row.
    constexpr int32_t kWidth = 1 << 16;
    constexpr int32_t kHeight = 2;
    MemoryDeviceContext dc(kWidth, kHeight);
    std::vector<std::thread> presenters;
    for (int32_t t = 0; t < kHeight; ++t) {
        presenters.emplace_back([&dc, t] {
            // Each presentation fills the thread's row with one level.
            std::vector<uint8_t> band(std::size_t{kWidth} * 4);
            for (int i = 0; i < 300; ++i) {
                // All four bytes get the level i truncated to eight bits, so a whole row reads i |
                // i << 8 | i << 16.
                std::fill(band.begin(), band.end(), static_cast<uint8_t>(i));
                dc.present(band.data(), kWidth * 4, Rect{0, t, kWidth, t + 1}, t);
            }
        });
    }
    int torn = 0;
    for (int read = 0; read < 100; ++read) {
        const std::vector<uint32_t> picture = dc.getPicture();
        for (int32_t y = 0; y < kHeight; ++y) {
            // Row y starts y * kWidth pixels into the picture; ptrdiff_t keeps the offset in
            // iterator arithmetic.
            const auto row = picture.begin() + std::ptrdiff_t{y} * kWidth;
            // A row is whole when every pixel equals its first one; any smaller count means two
            // presentations' levels mixed in one read.
            if (std::count(row, row + kWidth, *row) != kWidth) ++torn;
        }
    }
    for (std::thread& presenter : presenters) presenter.join();
    EXPECT_EQ(0, torn) << "rows read half written";
    // After the joins, the last presentation in each row used i = 299.
    EXPECT_EQ(0x002B2B2Bu, dc.getPixel(kWidth - 1, kHeight - 1));  // 299 & 0xFF
}

TEST(MemoryDeviceContextTest, WaitForPresentationsGivesUpAfterItsLimit) {
    MemoryDeviceContext dc(2, 2);
    // With no presentation coming, the wait ends at its limit and returns false; a count already
    // reached returns true even with a zero limit.
    EXPECT_FALSE(dc.waitForPresentationCount(1, std::chrono::milliseconds(1)));
    EXPECT_TRUE(dc.waitForPresentationCount(0, std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace tessary
