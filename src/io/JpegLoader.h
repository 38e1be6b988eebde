#pragma once
// Decodes a JPEG stream with libjpeg-turbo, row by row like PngLoader.

#include <cstdint>
#include <memory>

#include <tessary/io/IImageLoader.h>
#include <tessary/io/ISequentialStreamReader.h>

namespace tessary {

// Output formats, those the PNG loader gives for the same content: a grey
// file → Gray8; YCbCr, RGB, CMYK and YCCK files → Bgr24 (CMYK as Adobe writes
// it, inverted, converted with the usual multiplication by K).
//
// Hostile and damaged files are refused: the constructor throws IoException
// "Invalid file format in tessary::JpegLoader::JpegLoader method." for a bad
// header or a picture over PngLoader's limits, loadImpl "... in
// tessary::JpegLoader::loadImpl method." for bad image data. Damage libjpeg
// would patch over with a warning (a file cut short, corrupt entropy data) is
// refused too, and so is a progressive file of more than kMaxScans scans or
// whose coefficients need more than kMaxCoefficientBytes. Running out of
// memory is std::bad_alloc. After a failed load every further load fails the
// same way.
class JpegLoader : public IImageLoader {
public:
    // libjpeg-turbo's own advice against progressive files built to take
    // seconds per kilobyte: real encoders write at most a few dozen scans.
    static constexpr int kMaxScans = 500;
    static constexpr long kMaxCoefficientBytes = 256L << 20;

    // Reads the header; the stream must be positioned at the start of image
    // marker. The loader keeps the stream until it goes.
    explicit JpegLoader(std::shared_ptr<ISequentialStreamReader> stream);
    ~JpegLoader() override;

    JpegLoader(const JpegLoader&) = delete;
    JpegLoader& operator=(const JpegLoader&) = delete;

    // libjpeg's state, defined in the source alone.
    struct Decoder;

    uint32_t getWidth() const override { return width_; }
    uint32_t getHeight() const override { return height_; }
    PixelFormat getFormat() const override { return format_; }
    uint32_t getPitch() const override { return width_ * static_cast<uint32_t>(bytesPerPixel(format_)); }

protected:
    // The pitch is not used: one call writes exactly getPitch() bytes. Loading
    // more than getHeight() rows throws std::out_of_range.
    void loadImpl(uint8_t* row, int32_t pitch) override;

private:
    [[noreturn]] void failLoad();

    std::unique_ptr<Decoder> decoder_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    PixelFormat format_ = PixelFormat::Gray8;
    uint32_t rowsLoaded_ = 0;
    bool failed_ = false;
};

}  // namespace tessary
