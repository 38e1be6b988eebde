#pragma once

#include <cstdint>

#include <tessary/Export.h>
#include <tessary/pixel/PixelFormat.h>

namespace tessary {

/// A decoder that hands out an image row by row, top to bottom, in one of the
/// Image pixel formats. Used by one thread at a time; not reusable.
class TESSARY_API IImageLoader {
public:
    virtual ~IImageLoader() = default;

    ///@{
    /// The size of the output, in pixels, fixed once the loader exists.
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
    ///@}
    /// The pixel format of the output rows.
    virtual PixelFormat getFormat() const = 0;
    /// Bytes of one output row: width × bytes per pixel of the format.
    virtual uint32_t getPitch() const = 0;

    /// Decodes the next row into row, which has room for getPitch() bytes.
    /// Called getHeight() times, for rows 0, 1, 2 … in order.
    void load(uint8_t* row, int32_t pitch) { loadImpl(row, pitch); }

protected:
    IImageLoader() = default;
    ///@{
    /// Copying is for derived classes only.
    IImageLoader(const IImageLoader&) = default;
    IImageLoader& operator=(const IImageLoader&) = default;
    ///@}

    /// The implementation of load().
    virtual void loadImpl(uint8_t* row, int32_t pitch) = 0;
};

}  // namespace tessary
