#include <tessary/io/SavePngFile.h>

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <exception>

#include <tessary/thread/Exception.h>
#include "io/ReplacingFileWriter.h"

namespace tessary {

namespace {

const char* const kMethod = "tessary::savePngFile";

// How one pixel format is handed to libpng.
struct PngLayout {
    int colorType;
    bool bgrOrder;
    bool fourthByteIsFiller;
};

bool layoutOf(PixelFormat format, PngLayout* layout) {
    switch (format) {
        case PixelFormat::Gray8: *layout = {PNG_COLOR_TYPE_GRAY, false, false}; return true;
        case PixelFormat::Bgr24: *layout = {PNG_COLOR_TYPE_RGB, true, false}; return true;
        case PixelFormat::GrayAlpha16: *layout = {PNG_COLOR_TYPE_GRAY_ALPHA, false, false}; return true;
        case PixelFormat::Bgra32: *layout = {PNG_COLOR_TYPE_RGB_ALPHA, true, false}; return true;
        case PixelFormat::Bgrx32: *layout = {PNG_COLOR_TYPE_RGB, true, true}; return true;
    }
    return false;
}

struct EncodeJob {
    png_uint_32 width;
    png_uint_32 height;
    std::ptrdiff_t pitch;
    const uint8_t* pixels;
    PngLayout layout;
    ReplacingFileWriter* file;
    std::exception_ptr writeError;  // what the file raised, rethrown once libpng is left
};

[[noreturn]] void onPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onPngWarning(png_structp, png_const_charp) {}

void writeToFile(png_structp png, png_bytep data, std::size_t length) {
    auto* job = static_cast<EncodeJob*>(png_get_io_ptr(png));
    try {
        job->file->write(data, length);
    } catch (...) {
        job->writeError = std::current_exception();
    }
    // Outside the handler, so no exception is in flight during the jump.
    if (job->writeError) png_longjmp(png, 1);
}

// The file is flushed by its commit once libpng is done.
void flushNothing(png_structp) {}

// Holds only trivially destructible locals and calls nothing that throws, so
// libpng's jump back from an error skips no destructor.
bool encodeProtected(png_structp png, png_infop info, EncodeJob* job) {
    if (setjmp(png_jmpbuf(png))) return false;
    // libpng's default limit of a million pixels either way is for readers.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_write_fn(png, job, writeToFile, flushNothing);
    png_set_IHDR(png, info, job->width, job->height, 8, job->layout.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (job->layout.bgrOrder) png_set_bgr(png);
    if (job->layout.fourthByteIsFiller) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (png_uint_32 y = 0; y < job->height; ++y) png_write_row(png, job->pixels + job->pitch * std::ptrdiff_t(y));
    png_write_end(png, info);
    return true;
}

[[noreturn]] void throwInvalidImage() { throw IoException(formatMessage("Invalid image in %s method.", kMethod)); }

// libpng's structures, destroyed on every path.
class PngWriteStructs {
public:
    PngWriteStructs() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
        if (info_ == nullptr) {
            png_destroy_write_struct(&png_, nullptr);
            throw Exception(formatMessage("Out of memory in %s method.", kMethod));
        }
    }
    ~PngWriteStructs() { png_destroy_write_struct(&png_, &info_); }
    PngWriteStructs(const PngWriteStructs&) = delete;
    PngWriteStructs& operator=(const PngWriteStructs&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace

void savePngFile(const IImage& image, const std::string& path) {
    PngLayout layout{};
    const int32_t width = image.getWidth();
    const int32_t height = image.getHeight();
    const int32_t pitch = image.getPitch();
    if (width <= 0 || height <= 0 || !layoutOf(image.getFormat(), &layout)) throwInvalidImage();
    if (int64_t{pitch} < int64_t{width} * bytesPerPixel(image.getFormat())) throwInvalidImage();

    ReplacingFileWriter file(path);
    {
        PngWriteStructs structs;
        ImageReadLock pixels(image);
        EncodeJob job{png_uint_32(width), png_uint_32(height), pitch, pixels.pixels(), layout, &file, nullptr};
        if (!encodeProtected(structs.png(), structs.info(), &job)) {
            if (job.writeError) std::rethrow_exception(job.writeError);
            // With the input checked above, what is left for libpng to fail
            // on is memory for its own state and zlib's.
            throw Exception(formatMessage("PNG encoding failed in %s method.", kMethod));
        }
    }
    file.commit();
}

}  // namespace tessary
