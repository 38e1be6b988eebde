#include "io/JpegLoader.h"

// jpeglib.h uses FILE and size_t without including their headers.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <new>
#include <stdexcept>
#include <utility>

#include <tessary/thread/Exception.h>
#include "io/DecodeLimits.h"

namespace tessary {

namespace {

const char* const kConstructor = "tessary::JpegLoader::JpegLoader";
const char* const kLoad = "tessary::JpegLoader::loadImpl";
constexpr std::size_t kInputBytes = std::size_t{64} << 10;

[[noreturn]] void throwInvalidFormat(const char* method) {
    throw IoException(formatMessage("Invalid file format in %s method.", method));
}

}  // namespace

// Everything libjpeg reaches through its callbacks. libjpeg reports errors by
// calling error_exit, which must not return: it jumps back to `recovery`, set
// by the function running libjpeg at the moment.
struct JpegLoader::Decoder {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf recovery{};
    std::shared_ptr<ISequentialStreamReader> stream;
    std::unique_ptr<uint8_t[]> input{new uint8_t[kInputBytes]};
    std::unique_ptr<uint8_t[]> cmykRow;  // for CMYK files, converted to BGR
    bool created = false;
    bool outOfMemory = false;

    ~Decoder() {
        if (created) jpeg_destroy_decompress(&info);
    }

    static Decoder& of(j_common_ptr info) { return *static_cast<Decoder*>(info->client_data); }
    static Decoder& of(j_decompress_ptr info) { return *static_cast<Decoder*>(info->client_data); }
};

namespace {

using Decoder = JpegLoader::Decoder;

// --- libjpeg's callbacks: none returns by throwing --------------------------

[[noreturn]] void onError(j_common_ptr info) {
    Decoder& decoder = Decoder::of(info);
    if (info->err->msg_code == JERR_OUT_OF_MEMORY) decoder.outOfMemory = true;
    std::longjmp(decoder.recovery, 1);
}

// Warnings (level -1) are damage libjpeg would patch over, with grey blocks or
// a made-up end of image; such a file is refused like a damaged PNG file.
// Trace messages are dropped: the loader prints nothing.
void onMessage(j_common_ptr info, int level) {
    if (level < 0) std::longjmp(Decoder::of(info).recovery, 1);
}

void onProgress(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->progressive_mode && decompress->input_scan_number > JpegLoader::kMaxScans)
        std::longjmp(Decoder::of(info).recovery, 1);
}

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

// The end of the stream is an error: libjpeg's own sources would make up an
// end-of-image marker and decode the rest as grey.
boolean fillInput(j_decompress_ptr info) {
    Decoder& decoder = Decoder::of(info);
    std::size_t count = 0;
    bool failed = false;
    try {
        count = decoder.stream->read(decoder.input.get(), kInputBytes);
    } catch (const std::bad_alloc&) {
        decoder.outOfMemory = true;
        failed = true;
    } catch (...) {
        failed = true;
    }
    // Outside the handlers, so the exception object is gone before the jump.
    if (failed || count == 0) std::longjmp(decoder.recovery, 1);
    decoder.source.next_input_byte = decoder.input.get();
    decoder.source.bytes_in_buffer = count;
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& source = *info->src;
    auto left = static_cast<unsigned long>(count);
    while (left > source.bytes_in_buffer) {
        left -= source.bytes_in_buffer;
        fillInput(info);
    }
    source.next_input_byte += left;
    source.bytes_in_buffer -= left;
}

// --- The functions that set the recovery point hold only trivially
// destructible locals and call nothing that throws, so the jump back skips
// no destructor and no exception is ever in flight across libjpeg.

bool createProtected(Decoder* decoder) {
    if (setjmp(decoder->recovery)) return false;
    jpeg_create_decompress(&decoder->info);
    return true;
}

// Reads the header, chooses the output colour space and starts decoding when
// the picture is within the limits.
bool startProtected(Decoder* decoder) {
    jpeg_decompress_struct& info = decoder->info;
    if (setjmp(decoder->recovery)) return false;
    // Progressive files keep every coefficient of the picture; past this
    // libjpeg asks for a backing store, which it has not, and fails.
    info.mem->max_memory_to_use = JpegLoader::kMaxCoefficientBytes;
    jpeg_read_header(&info, TRUE);
    uint32_t outputBytes = 3;
    switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE:
            info.out_color_space = JCS_GRAYSCALE;
            outputBytes = 1;
            break;
        case JCS_CMYK:
        case JCS_YCCK: info.out_color_space = JCS_CMYK; break;
        default: info.out_color_space = JCS_EXT_BGR; break;
    }
    if (!withinDecodeLimits(info.image_width, info.image_height, outputBytes)) return false;
    jpeg_start_decompress(&info);
    return true;
}

bool readRowProtected(Decoder* decoder, uint8_t* row) {
    if (setjmp(decoder->recovery)) return false;
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(&decoder->info, rows, 1) == 1;
}

uint8_t scaleBy(unsigned value, unsigned factor) { return static_cast<uint8_t>((value * factor + 127) / 255); }

// Adobe's encoders store CMYK inverted (255 is no ink), the common case; a
// file without Adobe's marker is taken to hold plain CMYK.
void cmykToBgr(const uint8_t* cmyk, uint8_t* bgr, uint32_t width, bool inverted) {
    for (uint32_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const unsigned flip = inverted ? 0 : 255;
        const unsigned k = cmyk[3] ^ flip;
        bgr[0] = scaleBy(cmyk[2] ^ flip, k);
        bgr[1] = scaleBy(cmyk[1] ^ flip, k);
        bgr[2] = scaleBy(cmyk[0] ^ flip, k);
    }
}

}  // namespace

JpegLoader::JpegLoader(std::shared_ptr<ISequentialStreamReader> stream) : decoder_(std::make_unique<Decoder>()) {
    Decoder& decoder = *decoder_;
    decoder.stream = std::move(stream);
    decoder.info.err = jpeg_std_error(&decoder.errors);
    decoder.errors.error_exit = onError;
    decoder.errors.emit_message = onMessage;
    decoder.info.client_data = &decoder;  // kept by jpeg_create_decompress
    // Destroying is safe even after a failed create: libjpeg checks what exists.
    decoder.created = true;
    if (!createProtected(&decoder)) throw std::bad_alloc();

    decoder.source.init_source = initSource;
    decoder.source.fill_input_buffer = fillInput;
    decoder.source.skip_input_data = skipInput;
    decoder.source.resync_to_restart = jpeg_resync_to_restart;
    decoder.source.term_source = termSource;
    decoder.info.src = &decoder.source;
    decoder.progress.progress_monitor = onProgress;
    decoder.info.progress = &decoder.progress;

    if (!startProtected(&decoder)) {
        if (decoder.outOfMemory) throw std::bad_alloc();
        throwInvalidFormat(kConstructor);
    }
    const bool cmyk = decoder.info.out_color_space == JCS_CMYK;
    const int components = cmyk ? 4 : decoder.info.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    if (decoder.info.output_components != components) throwInvalidFormat(kConstructor);
    width_ = decoder.info.output_width;
    height_ = decoder.info.output_height;
    format_ = components == 1 ? PixelFormat::Gray8 : PixelFormat::Bgr24;
    if (cmyk) decoder.cmykRow.reset(new uint8_t[std::size_t{width_} * 4]);
}

JpegLoader::~JpegLoader() = default;

void JpegLoader::loadImpl(uint8_t* row, int32_t) {
    if (rowsLoaded_ >= height_) throw std::out_of_range("tessary::JpegLoader::loadImpl: every row is loaded");
    if (failed_) failLoad();
    Decoder& decoder = *decoder_;
    uint8_t* target = decoder.cmykRow ? decoder.cmykRow.get() : row;
    if (!readRowProtected(&decoder, target)) failLoad();
    if (decoder.cmykRow) cmykToBgr(target, row, width_, decoder.info.saw_Adobe_marker != FALSE);
    ++rowsLoaded_;
}

void JpegLoader::failLoad() {
    // libjpeg's state after an error is not fit for more reading.
    failed_ = true;
    if (decoder_->outOfMemory) throw std::bad_alloc();
    throwInvalidFormat(kLoad);
}

}  // namespace tessary
