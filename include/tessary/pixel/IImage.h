#pragma once
// The abstract view of a block of pixels that every drawing operation works on.

#include <cstdint>

#include <tessary/Export.h>
#include <tessary/pixel/PixelFormat.h>

namespace tessary {

/// A rectangular block of pixels: its size, pixel format, row pitch and
/// bracketed access to its bytes. Row y starts at lock() + y × getPitch();
/// pixel x of a row starts x × bytesPerPixel(getFormat()) further on.
///
/// Size, format and pitch must not change over an image's life: the kernels
/// read them once per request. What an implementation must give its users:
/// - as a blit source, Image::kSlackBytes (15) readable bytes after the last
///   pixel of the last row, that is from lock() + (height − 1) × pitch +
///   width × bytesPerPixel(format) on: the vector bodies of the blit kernels
///   load whole vectors and may read that far past the last pixel they use.
///   Those bytes are never written, and their values never reach the target. Image's allocating constructor keeps them;
///   a wrapped or custom buffer must too.
/// - as a drawing target, a 32-bit format with lock() and the pitch multiples
///   of 4.
///
/// lock and unlock are not mutual exclusion: several threads may read one
/// image at once, but nothing may write it meanwhile.
class TESSARY_API IImage {
public:
    virtual ~IImage() = default;

    ///@{
    /// The size in pixels.
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    ///@}
    /// The layout of every pixel.
    virtual PixelFormat getFormat() const = 0;
    /// Bytes from the start of one row to the start of the next; at least
    /// width × bytesPerPixel(format).
    virtual int32_t getPitch() const = 0;

    /// Brackets every access to the bytes: lock() returns row 0, and every
    /// lock() is followed by the matching unlock(), also when an exception
    /// leaves the scope (ImageWriteLock, ImageReadLock). Implementations may
    /// map or pin their pixels here.
    virtual uint8_t* lock() = 0;
    /// Read-only access, for blit sources; paired with unlock() const.
    virtual const uint8_t* lock() const = 0;
    ///@{
    /// Ends the access the matching lock() began.
    virtual void unlock() = 0;
    virtual void unlock() const = 0;
    ///@}

protected:
    IImage() = default;
    ///@{
    /// Copying is for derived classes only.
    IImage(const IImage&) = default;
    IImage& operator=(const IImage&) = default;
    ///@}
};

/// Scope guard for writable access: lock() on construction, unlock() on
/// destruction. The image must outlive the guard.
class TESSARY_API ImageWriteLock {
public:
    /// Locks image for writing.
    explicit ImageWriteLock(IImage& image) : image_(image), pixels_(image.lock()) {}
    ~ImageWriteLock() { image_.unlock(); }
    ImageWriteLock(const ImageWriteLock&) = delete;
    ImageWriteLock& operator=(const ImageWriteLock&) = delete;
    /// What lock() returned: row 0.
    uint8_t* pixels() const { return pixels_; }

private:
    IImage& image_;
    uint8_t* pixels_;
};

/// Scope guard for read-only access, as ImageWriteLock.
class TESSARY_API ImageReadLock {
public:
    /// Locks image for reading.
    explicit ImageReadLock(const IImage& image) : image_(image), pixels_(image.lock()) {}
    ~ImageReadLock() { image_.unlock(); }
    ImageReadLock(const ImageReadLock&) = delete;
    ImageReadLock& operator=(const ImageReadLock&) = delete;
    /// What lock() const returned: row 0.
    const uint8_t* pixels() const { return pixels_; }

private:
    const IImage& image_;
    const uint8_t* pixels_;
};

}  // namespace tessary
