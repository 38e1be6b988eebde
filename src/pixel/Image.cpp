#include <tessary/pixel/Image.h>

#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace tessary {

namespace {

int32_t checkedPitch(int32_t width, int32_t height, PixelFormat format) {
    if (width < 0 || height < 0) throw std::invalid_argument("tessary::Image: negative width or height");
    const int64_t pitch = int64_t{width} * bytesPerPixel(format);
    if (pitch > std::numeric_limits<int32_t>::max()) throw std::length_error("tessary::Image: row pitch too large");
    return static_cast<int32_t>(pitch);
}

// The kernels step through rows by the pitch and read or write a row's bytes
// from each start: a shorter pitch would run past the caller's buffer.
int32_t checkedWrappingPitch(int32_t width, int32_t height, int32_t pitch) {
    if (width < 0 || height < 0) throw std::invalid_argument("tessary::Image: negative width or height");
    if (int64_t{pitch} < int64_t{width} * bytesPerPixel(PixelFormat::Bgrx32))
        throw std::invalid_argument("tessary::Image: pitch smaller than a row's bytes");
    return pitch;
}

ByteBuffer allocatePixels(int32_t height, int32_t pitch) {
    // Both factors are below 2^31, so the product cannot overflow 64 bits.
    const uint64_t bytes = uint64_t(uint32_t(height)) * uint32_t(pitch) + Image::kSlackBytes;
    if (bytes > std::numeric_limits<std::size_t>::max() || bytes > uint64_t(std::numeric_limits<std::ptrdiff_t>::max()))
        throw std::length_error("tessary::Image: pixel buffer too large");
    return ByteBuffer(new uint8_t[static_cast<std::size_t>(bytes)]);
}

}  // namespace

Image::Image(int32_t width, int32_t height, PixelFormat format)
    : width_(width),
      height_(height),
      format_(format),
      pitch_(checkedPitch(width, height, format)),
      buffer_(allocatePixels(height, pitch_)) {}

Image::Image(int32_t width, int32_t height, int32_t pitch, ByteBuffer buffer)
    : width_(width),
      height_(height),
      format_(PixelFormat::Bgrx32),
      pitch_(checkedWrappingPitch(width, height, pitch)),
      buffer_(std::move(buffer)) {}

Image::Image(const Image& other)
    : IImage(other),
      width_(other.width_),
      height_(other.height_),
      format_(other.format_),
      pitch_(other.pitch_),
      buffer_(other.buffer_) {}

Image& Image::operator=(const Image& other) {
    width_ = other.width_;
    height_ = other.height_;
    format_ = other.format_;
    pitch_ = other.pitch_;
    buffer_ = other.buffer_;
    forgetOpacity();
    return *this;
}

bool Image::isOpaque() const {
    const uint8_t known = opacity_.load(std::memory_order_relaxed);
    if (known != kUnknown) return known == kOpaque;
    bool opaque = true;
    if (hasAlpha(format_) && width_ > 0) {
        // The alpha is the last byte of each pixel in both formats that have one.
        const int32_t bytes = bytesPerPixel(format_);
        const uint8_t* const pixels = buffer_.get();
        for (int32_t y = 0; y < height_ && opaque; ++y) {
            const uint8_t* alpha = pixels + std::ptrdiff_t{y} * pitch_ + (bytes - 1);
            // AND of a row's alphas: one branch a row rather than one a pixel.
            uint8_t all = 255;
            for (int32_t x = 0; x < width_; ++x) all &= alpha[std::ptrdiff_t{x} * bytes];
            opaque = all == 255;
        }
    }
    opacity_.store(opaque ? kOpaque : kNotOpaque, std::memory_order_relaxed);
    return opaque;
}

}  // namespace tessary
