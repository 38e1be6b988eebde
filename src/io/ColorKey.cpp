/*
 * Makes a colour-keyed Bgra32 copy of an image: each pixel whose red, green and blue equal the
 * key's becomes transparent black, and every other keeps its colour with its own alpha, or 255
 * when its format has none. layoutOf supplies the byte positions for each source format, and
 * applyColorKey checks the image before it converts row by row under read and write locks.
 */
#include <tessary/io/ColorKey.h>

#include <cstddef>
#include <cstdint>

#include <tessary/thread/Exception.h>

namespace tessary {

namespace {

// Where a format keeps each channel of a pixel; grey formats read their one
// level as red, green and blue alike.
struct Layout {
    // Bytes per pixel; the fields below are byte offsets within one pixel.
    int32_t bytes;
    int32_t red;
    int32_t green;
    int32_t blue;
    int32_t alpha;  // -1: opaque
};

bool layoutOf(PixelFormat format, Layout* layout) {
    switch (format) {
        case PixelFormat::Gray8: *layout = {1, 0, 0, 0, -1}; return true;
        case PixelFormat::Bgr24: *layout = {3, 2, 1, 0, -1}; return true;
        case PixelFormat::GrayAlpha16: *layout = {2, 0, 0, 0, 1}; return true;
        case PixelFormat::Bgra32: *layout = {4, 2, 1, 0, 3}; return true;
        case PixelFormat::Bgrx32: *layout = {4, 2, 1, 0, -1}; return true;
    }
    // An unlisted format yields false, which applyColorKey turns into IoException.
    return false;
}

[[noreturn]] void throwInvalidImage() {
    throw IoException(formatMessage("Invalid image in %s method.", "tessary::applyColorKey"));
}

}  // namespace

std::shared_ptr<Image> applyColorKey(const IImage& image, Color key) {
    const int32_t width = image.getWidth();
    const int32_t height = image.getHeight();
    Layout layout{};
    if (width < 0 || height < 0 || !layoutOf(image.getFormat(), &layout)) throwInvalidImage();
    // A pitch shorter than width pixels is refused, so each row's reads stay within that row.
    if (int64_t{image.getPitch()} < int64_t{width} * layout.bytes) throwInvalidImage();

    // Only the low 24 bits take part; a Gray8 level 0x40 gives 0x404040 below.
    const uint32_t keyRgb = key.pack() & 0xffffffu;
    auto keyed = std::make_shared<Image>(width, height, PixelFormat::Bgra32);
    ImageReadLock source(image);
    ImageWriteLock target(*keyed);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from = source.pixels() + std::ptrdiff_t{image.getPitch()} * y;
        uint8_t* to = target.pixels() + std::ptrdiff_t{keyed->getPitch()} * y;
        for (int32_t x = 0; x < width; ++x, from += layout.bytes, to += 4) {
            const uint8_t red = from[layout.red];
            const uint8_t green = from[layout.green];
            const uint8_t blue = from[layout.blue];
            if ((uint32_t{red} << 16 | uint32_t{green} << 8 | blue) == keyRgb) {
                // A keyed pixel loses any source alpha as well.
                to[0] = to[1] = to[2] = to[3] = 0;
                continue;
            }
            to[0] = blue;
            to[1] = green;
            to[2] = red;
            to[3] = layout.alpha < 0 ? 255 : from[layout.alpha];
        }
    }
    return keyed;
}

}  // namespace tessary
