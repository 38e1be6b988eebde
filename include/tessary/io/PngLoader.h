#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <tessary/Export.h>
#include <tessary/io/IImageLoader.h>
#include <tessary/io/ISequentialStreamReader.h>

struct png_struct_def;
struct png_info_def;

namespace tessary {

/// Decodes a PNG stream with libpng: the constructor reads the header and fixes
/// the output size and format, each load() delivers the next row.
///
/// Output formats: grey (any depth) → Gray8; grey with a transparency chunk or
/// with alpha → GrayAlpha16; RGB and palette → Bgr24, or Bgra32 with a
/// transparency chunk; RGB with alpha → Bgra32. 16-bit samples keep their high
/// byte. Interlaced files give the same picture as their non-interlaced twin.
/// Row by row, an interlaced file is decoded whole into a private buffer at the
/// first load (so a damaged one fails at its first row); loadPicture() decodes
/// it straight into the caller's rows instead.
///
/// Errors: "Out of memory" Exception when libpng cannot create its structures,
/// and std::bad_alloc when memory runs out later (for libpng, zlib or the
/// loader itself), from the constructor or from a load; "Invalid file format"
/// IoException from the constructor for a bad header or an image over the
/// limits below, and from loadImpl for bad image data. After a failed load
/// every further load fails the same way.
///
/// Used by one thread at a time; separate loaders may run on separate threads.
class TESSARY_API PngLoader : public IImageLoader {
public:
    ///@{
    /// A header claiming more than this is refused before anything large is
    /// allocated: at most 16384 pixels either way and 256 MiB of output.
    static constexpr uint32_t kMaxWidth = 16384;
    static constexpr uint32_t kMaxHeight = 16384;
    static constexpr uint64_t kMaxDecodedBytes = uint64_t{256} << 20;
    ///@}
    ///@{
    /// Limits on ancillary chunks (at most this many kept, each at most this
    /// large), which the loader passes over unread in any case.
    static constexpr uint32_t kMaxCachedChunks = 64;
    static constexpr std::size_t kMaxChunkBytes = std::size_t{4} << 20;
    ///@}
    /// The largest single block libpng may allocate: a chunk claiming more is
    /// refused its memory rather than given up to 2 GiB.
    static constexpr std::size_t kMaxLibpngAllocation = std::size_t{8} << 20;

    /// Reads the header; the stream must be positioned at the first byte of
    /// the PNG signature. The loader keeps the stream until it goes. Throws
    /// IoException "Invalid file format" for a bad or oversized header.
    explicit PngLoader(std::shared_ptr<ISequentialStreamReader> stream);
    ~PngLoader() override;

    PngLoader(const PngLoader&) = delete;
    PngLoader& operator=(const PngLoader&) = delete;

    uint32_t getWidth() const override { return width_; }
    uint32_t getHeight() const override { return height_; }
    PixelFormat getFormat() const override { return format_; }
    uint32_t getPitch() const override { return width_ * static_cast<uint32_t>(bytesPerPixel(format_)); }

    /// Decodes every row not loaded yet, row y to picture + y × pitch. An
    /// interlaced file not yet started needs no memory of the picture's size
    /// besides the caller's. Throws as load() does, and std::invalid_argument
    /// for a pitch below getPitch().
    void loadPicture(uint8_t* picture, int32_t pitch);

protected:
    /// The pitch is not used: one call writes exactly getPitch() bytes. Loading
    /// more than getHeight() rows throws std::out_of_range.
    void loadImpl(uint8_t* row, int32_t pitch) override;

private:
    // libpng's read callback: never lets an exception into libpng's frames,
    // it turns every failure into a jump back to the recovery point.
    static void readProc(png_struct_def* png, uint8_t* data, std::size_t length);

    void loadInterlacedRow(uint8_t* row);
    [[noreturn]] void failLoad();
    [[noreturn]] void throwLoadFailure() const;

    std::shared_ptr<ISequentialStreamReader> stream_;
    png_struct_def* png_ = nullptr;
    png_info_def* info_ = nullptr;
    png_info_def* endInfo_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    PixelFormat format_ = PixelFormat::Gray8;

    bool interlaced_ = false;
    int passes_ = 1;
    uint32_t rowsLoaded_ = 0;
    bool failed_ = false;
    bool outOfMemory_ = false;            // an allocation for libpng failed
    std::unique_ptr<uint8_t[]> picture_;  // whole decoded picture of an interlaced file
};

}  // namespace tessary
