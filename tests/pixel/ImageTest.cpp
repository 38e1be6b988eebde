// Image's two constructors, its size checks, and MemoryHelper's page placement.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include <tessary/pixel/Image.h>
#include <tessary/pixel/MemoryHelper.h>

namespace tessary {
namespace {

TEST(AllocatedImage, PitchIsWidthTimesBytesPerPixel) {
    struct Case {
        int32_t width, height;
        PixelFormat format;
        // The expected pitch is width times bytes per pixel. For example, 3 Bgr24 pixels give 9.
        // Format 9 names no format and is expected to take one byte per pixel, so a width of 7
        // gives 7. Zero width gives 0, and zero height still keeps the pitch of 12.
        int32_t pitch;
    } cases[] = {
        {3, 2, PixelFormat::Bgr24, 9},   {5, 1, PixelFormat::Gray8, 5},   {4, 4, PixelFormat::GrayAlpha16, 8},
        {4, 4, PixelFormat::Bgra32, 16}, {4, 4, PixelFormat::Bgrx32, 16}, {7, 3, static_cast<PixelFormat>(9), 7},
        {0, 3, PixelFormat::Bgra32, 0},  {3, 0, PixelFormat::Bgra32, 12},
    };
    for (const Case& c : cases) {
        Image image(c.width, c.height, c.format);
        EXPECT_EQ(image.getPitch(), c.pitch);
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        EXPECT_EQ(image.getFormat(), c.format);
        EXPECT_NE(image.lock(), nullptr);
        // The rows and the 15 bytes of slack are all there (the sanitizer
        // build reports any write past the allocation).
        uint8_t* bytes = image.lock();
        // Both factors are widened before multiplying, so a large pitch times height cannot
        // overflow int32. A 3x2 Bgr24 image covers 9 * 2 bytes plus the slack.
        const std::size_t size = std::size_t(c.pitch) * std::size_t(c.height) + Image::kSlackBytes;
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i);
        image.unlock();
    }
}

TEST(AllocatedImage, RefusesSizesThatDoNotFit) {
    EXPECT_THROW(Image(-1, 4, PixelFormat::Gray8), std::invalid_argument);
    EXPECT_THROW(Image(4, -1, PixelFormat::Gray8), std::invalid_argument);
    // Widths that fit int32 but whose pitch does not are expected to give length_error, not
    // invalid_argument.
    EXPECT_THROW(Image(std::numeric_limits<int32_t>::max(), 1, PixelFormat::Bgra32), std::length_error);
    // The width is 715827883, and 715827883 * 3 = 2147483649. That is the smallest Bgr24 width
    // whose pitch passes the int32 maximum.
    EXPECT_THROW(Image(std::numeric_limits<int32_t>::max() / 3 + 1, 1, PixelFormat::Bgr24), std::length_error);
}

TEST(WrappingImage, IsBgrx32OverTheGivenBuffer) {
    ByteBuffer buffer = MemoryHelper::allocate(800 * 4 * 10);
    const Image image(800, 10, 800 * 4, buffer);
    EXPECT_EQ(image.getFormat(), PixelFormat::Bgrx32);
    EXPECT_EQ(image.getPitch(), 3200);
    // The wrapped image hands out the buffer's own address, so its rows are the caller's bytes.
    EXPECT_EQ(image.lock(), buffer.get());
    Image writable(800, 10, 800 * 4, buffer);
    EXPECT_EQ(writable.lock(), static_cast<const Image&>(writable).lock());
    writable.unlock();
}

TEST(WrappingImage, RefusesAPitchShorterThanARowAndNegativeSizes) {
    struct Case {
        // A pitch below width * 4 is refused. For example, 15 is one byte short of four Bgrx32
        // pixels. An int32-max width overflows width * 4 and is refused the same way.
        int32_t width, height, pitch;
    } refused[] = {
        {4, 4, 15},
        {4, 4, 0},
        {4, 4, -16},
        {1, 1, 3},
        {-1, 4, 16},
        {4, -1, 16},
        {std::numeric_limits<int32_t>::max(), 1, std::numeric_limits<int32_t>::max()},
    };
    // The 64 bytes cover the largest accepted case, 4 rows of pitch 16.
    ByteBuffer buffer(new uint8_t[64]);
    for (const Case& c : refused)
        EXPECT_THROW(Image(c.width, c.height, c.pitch, buffer), std::invalid_argument)
            << c.width << "x" << c.height << " pitch " << c.pitch;
    // Rows further apart than their bytes, and empty images, are fine.
    EXPECT_EQ(Image(3, 4, 16, buffer).getPitch(), 16);
    EXPECT_EQ(Image(0, 4, 0, buffer).getPitch(), 0);
    EXPECT_EQ(Image(4, 0, 16, buffer).getHeight(), 0);
}

TEST(WrappingImage, TheLastReferenceFreesTheBufferThroughItsDeleter) {
    int frees = 0;
    ByteBuffer buffer(new uint8_t[64], [&frees](uint8_t* p) {
        ++frees;
        delete[] p;
    });
    auto image = std::make_unique<Image>(4, 4, 16, buffer);
    // The image keeps its own reference, so dropping the test's handle frees nothing.
    buffer.reset();
    EXPECT_EQ(frees, 0);
    // The copy shares the same buffer rather than taking a new one.
    auto second = std::make_unique<Image>(*image);
    image.reset();
    EXPECT_EQ(frees, 0);
    second.reset();
    // The deleter runs exactly once, when the last holder goes.
    EXPECT_EQ(frees, 1);
}

TEST(MemoryHelper, DataStartsFourBytesPastAPageAndIsWritable) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{32000}, std::size_t{800 * 4 * 10}}) {
        ByteBuffer buffer = MemoryHelper::allocate(size);
        // This holds even for size 0.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.get()) % 4096, 4u) << size;
        for (std::size_t i = 0; i < size; ++i) buffer[i] = 0xAB;
    }
}

TEST(MemoryHelper, RefusesASizeThatCannotBeLaidOut) {
    // A size this close to the maximum leaves no room for the page placement and is expected to
    // give bad_alloc.
    EXPECT_THROW(MemoryHelper::allocate(std::numeric_limits<std::size_t>::max() - 100), std::bad_alloc);
}

}  // namespace
}  // namespace tessary
