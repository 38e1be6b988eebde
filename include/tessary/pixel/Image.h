#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <tessary/Export.h>
#include <tessary/pixel/ByteBuffer.h>
#include <tessary/pixel/IImage.h>

namespace tessary {

/// The IImage of the library: a pixel buffer held by shared reference,
/// allocated here (decoded files) or handed in (band images). Size, format and
/// pitch are fixed at construction; lock() and unlock() do nothing but return
/// the buffer. Images are shared by std::shared_ptr (an ImageSprite and its
/// owner share one); several threads may read one at a time, while writing
/// needs the image to itself.
class TESSARY_API Image : public IImage {
public:
    /// Bytes kept after the last row: the blit bodies load whole vectors and
    /// may read up to this far past the last source pixel they use.
    static constexpr std::size_t kSlackBytes = 15;

    /// Allocates height × pitch + kSlackBytes uninitialised bytes, pitch being
    /// width × bytesPerPixel(format). Sizes are computed in 64 bits first:
    /// throws std::invalid_argument for a negative width or height and
    /// std::length_error when the pitch does not fit an int32 or the buffer
    /// does not fit the address space; allocation failure is std::bad_alloc.
    Image(int32_t width, int32_t height, PixelFormat format);

    /// Wraps an external buffer as a Bgrx32 image without allocating, sharing
    /// it. Throws std::invalid_argument for a negative width or height or a
    /// pitch below width × 4; the caller guarantees height × pitch bytes (plus
    /// the slack IImage asks of a blit source, if it is used as one).
    Image(int32_t width, int32_t height, int32_t pitch, ByteBuffer buffer);

    ///@{
    /// A copy shares the pixels and knows nothing yet of their alpha.
    Image(const Image& other);
    Image& operator=(const Image& other);
    ///@}
    ~Image() override = default;

    int32_t getWidth() const override { return width_; }
    int32_t getHeight() const override { return height_; }
    PixelFormat getFormat() const override { return format_; }
    int32_t getPitch() const override { return pitch_; }

    /// Writable access forgets whether the image is opaque, at both ends, so
    /// that a question asked after unlock() sees the pixels written.
    uint8_t* lock() override {
        forgetOpacity();
        return buffer_.get();
    }
    const uint8_t* lock() const override { return buffer_.get(); }
    void unlock() override { forgetOpacity(); }
    void unlock() const override {}

    /// Whether every pixel is wholly opaque: always for a format without
    /// alpha; for one with alpha, when every alpha is 255. Looked at once and
    /// remembered until the pixels are next written through lock(). Several
    /// threads may ask at once while nobody writes the image (the first
    /// answers may then each look at the pixels).
    bool isOpaque() const;

private:
    enum Opacity : uint8_t { kUnknown, kOpaque, kNotOpaque };
    void forgetOpacity() { opacity_.store(kUnknown, std::memory_order_relaxed); }

    int32_t width_;
    int32_t height_;
    PixelFormat format_;
    int32_t pitch_;
    ByteBuffer buffer_;
    mutable std::atomic<uint8_t> opacity_{kUnknown};
};

}  // namespace tessary
