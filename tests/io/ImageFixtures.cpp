/*
 * Makes JPEG and BMP test files in memory, along with the bytes a decoder must give for them. On
 * the JPEG side, makeJpegPicture lays seeded xorshift noise over gradients and encodeJpeg runs
 * libjpeg through encodeProtected. decodeJpegWithLibjpeg reads the size from the frame header,
 * sizes a buffer and has decodeProtected fill it. In both protected functions a libjpeg error
 * longjmps back to a setjmp, the struct is destroyed and false is returned, which the public
 * wrappers turn into std::runtime_error. On the BMP side, makeColours feeds makeBmpPicture,
 * encodeBmp writes headers, palette and padded rows, and expectedBmpRows with expectedBmpFormat
 * give the unpadded result.
 */
#include "tests/io/ImageFixtures.h"

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <stdexcept>

namespace tessary::testing {

namespace {

// Xorshift step with shifts 13, 17 and 5 that updates state in place; a zero state stays zero, and
// the seeding below starts a seed of 0 from 7 for pictures or 3 for colours.
uint32_t nextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// The error manager must stay the first member: info->err points at it, and jumpBack casts that
// pointer back to the whole struct to reach recovery.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf recovery;
};

// Takes the place of libjpeg's error_exit, which would otherwise print and end the process; it
// never returns, landing at the setjmp in encodeProtected or decodeProtected with the value 1.
[[noreturn]] void jumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->recovery, 1); }
// Warnings and trace messages are dropped, so a warning prints nothing and the work goes on.
void quiet(j_common_ptr, int) {}

// Errors jump back to errors.recovery, which the caller sets; nothing is printed.
template <typename Info>
void reportErrorsBy(JpegErrors& errors, Info& info) {
    // jpeg_std_error resets every handler, so the two overrides must follow it, and all of this
    // must precede jpeg_create_*, which can already report errors.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpBack;
    errors.manager.emit_message = quiet;
}

// Holds nothing with a destructor, so libjpeg's jump back skips none.
bool encodeProtected(const JpegPicture& picture, unsigned char** out, unsigned long* size) {
    jpeg_compress_struct info{};
    JpegErrors errors{};
    reportErrorsBy(errors, info);
    // setjmp gives 0 when first called; an error later in this function comes back here with 1,
    // and the buffer from jpeg_mem_dest is left for encodeJpeg to free.
    if (setjmp(errors.recovery)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // libjpeg allocates *out itself and grows it as data comes; *size holds the byte count once
    // compression finishes.
    jpeg_mem_dest(&info, out, size);
    info.image_width = picture.width;
    info.image_height = picture.height;
    info.input_components = picture.components;
    // 1 selects grey, 3 RGB and any other count CMYK; this must be set before jpeg_set_defaults,
    // which chooses the file's colour space from it.
    info.in_color_space = picture.components == 1 ? JCS_GRAYSCALE : picture.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    // Comes after the defaults, which reset the quantisation tables; TRUE keeps table entries
    // within baseline's 8-bit range.
    jpeg_set_quality(&info, picture.quality, TRUE);
    if (picture.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // Rows are packed without padding, width times components bytes, widened to size_t before the
    // multiply: a 33-pixel RGB row is 99 bytes.
    const std::size_t pitch = std::size_t{picture.width} * std::size_t(picture.components);
    while (info.next_scanline < info.image_height) {
        // JSAMPROW is a non-const pointer, but libjpeg only reads the rows it compresses.
        JSAMPROW row = const_cast<JSAMPROW>(picture.samples.data() + pitch * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool decodeProtected(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* rows) {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    reportErrorsBy(errors, info);
    if (setjmp(errors.recovery)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    jpeg_read_header(&info, TRUE);
    // Grey and CMYK keep libjpeg's native output; every other colour space goes through the
    // libjpeg-turbo extension JCS_EXT_BGR straight to blue, green, red, set between reading the
    // header and starting.
    if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_CMYK) info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    // output_width and output_components are only known after jpeg_start_decompress.
    const std::size_t pitch = std::size_t{info.output_width} * std::size_t(info.output_components);
    // The caller sized rows from a first pass that read the header.
    if (rows->size() != pitch * info.output_height) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rows->data() + pitch * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

// Samples go row by row, pixel by pixel and channel by channel, the layout encodeProtected reads.
JpegPicture makeJpegPicture(uint32_t width, uint32_t height, int components, uint32_t seed) {
    JpegPicture picture;
    picture.width = width;
    picture.height = height;
    picture.components = components;
    uint32_t state = seed * 2654435761u + 7;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                // A ramp of 0 to 254 across, 0 to 96 down, plus 60 per channel: for x 32 of 33, y
                // 16 of 17 and channel 2, that is 247 + 91 + 120 = 458.
                const uint32_t gradient = (x * 255 / std::max(width, 1u) + y * 97 / std::max(height, 1u) + 60u * c);
                // Noise of 0 to 8 is added, and & 255 wraps instead of clamping: 458 plus 4
                // becomes 462 & 255 = 206.
                picture.samples.push_back(static_cast<uint8_t>((gradient + nextRandom(state) % 9) & 255));
            }
    return picture;
}

std::vector<uint8_t> encodeJpeg(const JpegPicture& picture) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool encoded = encodeProtected(picture, &out, &size);
    std::vector<uint8_t> bytes;
    if (encoded) bytes.assign(out, out + size);
    // out is freed on both outcomes, since libjpeg may have allocated it before failing; the bytes
    // are copied first, and the throw comes only after the free.
    std::free(out);
    if (!encoded) throw std::runtime_error("libjpeg refused to encode the picture");
    return bytes;
}

// Walks marker segments from offset 2, just past the start-of-image marker, until it finds a frame
// header SOF0, SOF1 or SOF2 (markers 0xC0 to 0xC2).
std::vector<uint8_t> decodeJpegWithLibjpeg(const std::vector<uint8_t>& jpeg) {
    // Sizes from the frame header (SOFn): height and width after the
    // precision byte, then the component count.
    std::size_t offset = 2;
    // The component count is read at offset + 9, so that byte must lie inside the data.
    while (offset + 9 < jpeg.size()) {
        const uint8_t marker = jpeg[offset + 1];
        // Big-endian segment length, which counts its own two bytes but not the 0xFF and the
        // marker byte, hence the 2 + length step below.
        const std::size_t length = std::size_t{jpeg[offset + 2]} << 8 | jpeg[offset + 3];
        if (marker >= 0xc0 && marker <= 0xc2) {
            const std::size_t height = std::size_t{jpeg[offset + 5]} << 8 | jpeg[offset + 6];
            const std::size_t width = std::size_t{jpeg[offset + 7]} << 8 | jpeg[offset + 8];
            // Width × height × components, e.g. 33 × 17 × 3 = 1683, which matches libjpeg's BGR
            // output for colour files and its 1 or 4 samples for grey or CMYK.
            std::vector<uint8_t> rows(width * height * jpeg[offset + 9]);
            if (!decodeProtected(jpeg, &rows)) throw std::runtime_error("libjpeg refused to decode the file");
            return rows;
        }
        offset += 2 + length;
    }
    // Reached when no SOF0 to SOF2 segment comes before the end, including for files of other
    // frame kinds.
    throw std::runtime_error("no frame header");
}

// --- BMP ------------------------------------------------------------------------

namespace {

// Little-endian, low byte first, as BMP stores every field.
void put16(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
    put16(bytes, at, value & 0xffff);
    put16(bytes, at + 2, value >> 16);
}

// Alpha is ignored because palette entries carry none, so pixels that differ only in alpha share
// one index.
bool sameColour(const Rgba& a, const Rgba& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Colours in order of first appearance; throws when they outnumber 2^bitsPerPixel, e.g. 17 colours
// at 4 bits, which hold 16.
std::vector<Rgba> paletteOf(const BmpPicture& picture) {
    std::vector<Rgba> palette;
    for (const Rgba& p : picture.pixels)
        if (std::none_of(palette.begin(), palette.end(), [&](const Rgba& q) { return sameColour(p, q); }))
            palette.push_back(p);
    if (palette.size() > (std::size_t{1} << picture.bitsPerPixel)) throw std::invalid_argument("too many colours");
    return palette;
}

// Top five bits per channel, red in bits 10 to 14, green 5 to 9, blue 0 to 4, bit 15 clear: 255,
// 128, 0 gives 31744 + 512 = 32256.
uint32_t to555(const Rgba& p) { return uint32_t(p.r >> 3) << 10 | uint32_t(p.g >> 3) << 5 | uint32_t(p.b >> 3); }
// How a 5-bit channel reads back at 8 bits: its bits repeated.
uint8_t from5(uint8_t value) { return static_cast<uint8_t>((value >> 3) << 3 | value >> 5); }

}  // namespace

BmpPicture makeBmpPicture(uint32_t width, uint32_t height, int bitsPerPixel, std::size_t distinct, uint32_t seed) {
    BmpPicture picture;
    picture.width = width;
    picture.height = height;
    picture.bitsPerPixel = bitsPerPixel;
    picture.pixels = makeColours(std::size_t{width} * height, distinct, seed);
    return picture;
}

std::vector<uint8_t> encodeBmp(const BmpPicture& picture) {
    const bool palette = picture.bitsPerPixel <= 8;
    const std::vector<Rgba> colours = palette ? paletteOf(picture) : std::vector<Rgba>{};
    // Bits per row are rounded up to a multiple of 32, so rows pad to 4 bytes: 13 pixels take 40
    // bytes at 24 bits and 4 bytes at 1 bit.
    const std::size_t rowBytes = (std::size_t{picture.width} * std::size_t(picture.bitsPerPixel) + 31) / 32 * 4;
    const std::size_t offset = 14 + picture.infoBytes + colours.size() * 4;
    // Zero-filled, so reserved fields, row padding and each palette entry's fourth byte stay 0,
    // and the packed indices below can be or-ed in.
    std::vector<uint8_t> bytes(offset + rowBytes * picture.height);
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes, 2, uint32_t(bytes.size()));
    put32(bytes, 10, uint32_t(offset));
    put32(bytes, 14, picture.infoBytes);
    put32(bytes, 18, picture.width);
    // A negative height marks rows stored top first; a height of 7 is written as 0xFFFFFFF9.
    put32(bytes, 22, picture.topDown ? uint32_t(-int32_t(picture.height)) : picture.height);
    put16(bytes, 26, 1);
    put16(bytes, 28, uint32_t(picture.bitsPerPixel));
    // Headers of 108 bytes or more get BI_BITFIELDS (3) with red, green, blue and alpha masks and
    // a colour space tag; the 40-byte header gets BI_RGB (0).
    const bool masks = picture.infoBytes >= 108;
    put32(bytes, 30, masks ? 3 : 0);
    put32(bytes, 34, uint32_t(rowBytes * picture.height));
    put32(bytes, 46, uint32_t(colours.size()));
    if (masks) {
        put32(bytes, 54, 0x00ff0000);
        put32(bytes, 58, 0x0000ff00);
        put32(bytes, 62, 0x000000ff);
        put32(bytes, 66, 0xff000000);
        put32(bytes, 70, 0x73524742);  // 'sRGB'
    }
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::size_t at = 14 + picture.infoBytes + i * 4;
        bytes[at] = colours[i].b;
        bytes[at + 1] = colours[i].g;
        bytes[at + 2] = colours[i].r;
    }
    for (uint32_t y = 0; y < picture.height; ++y) {
        // Bottom-up files store the picture's top row last.
        const uint32_t stored = picture.topDown ? y : picture.height - 1 - y;
        uint8_t* row = bytes.data() + offset + rowBytes * stored;
        for (uint32_t x = 0; x < picture.width; ++x) {
            const Rgba& p = picture.pixels[std::size_t{y} * picture.width + x];
            if (palette) {
                // Index of the first matching colour; paletteOf took every pixel's colour, so the
                // search always finds one.
                const auto index = static_cast<uint32_t>(
                    std::find_if(colours.begin(), colours.end(), [&](const Rgba& q) { return sameColour(p, q); }) -
                    colours.begin());
                const uint32_t bits = uint32_t(picture.bitsPerPixel);
                const uint32_t perByte = 8 / bits;
                // Packs indices high bits first: at 4 bits, pixel 2 lands in byte 1 shifted by 4
                // and pixel 3 in its low nibble; at 1 bit, pixel 0 is bit 7.
                row[x / perByte] |= static_cast<uint8_t>(index << (8 - bits * (x % perByte + 1)));
            } else if (picture.bitsPerPixel == 16) {
                put16(bytes, std::size_t(row - bytes.data()) + x * 2, to555(p));
            } else {
                uint8_t* at = row + x * std::size_t(picture.bitsPerPixel / 8);
                at[0] = p.b;
                at[1] = p.g;
                at[2] = p.r;
                if (picture.bitsPerPixel == 32) at[3] = p.a;
            }
        }
    }
    return bytes;
}

// Only 32-bit files keep alpha; palette, 16-bit and 24-bit files all give Bgr24.
PixelFormat expectedBmpFormat(const BmpPicture& picture) {
    return picture.bitsPerPixel == 32 ? PixelFormat::Bgra32 : PixelFormat::Bgr24;
}

// Rows run top to bottom in picture order, whatever topDown is, with no padding.
std::vector<uint8_t> expectedBmpRows(const BmpPicture& picture) {
    const bool withAlpha = expectedBmpFormat(picture) == PixelFormat::Bgra32;
    // When every alpha byte is 0, the expected output is opaque, 255, rather than fully clear.
    const bool allTransparent =
        std::all_of(picture.pixels.begin(), picture.pixels.end(), [](const Rgba& p) { return p.a == 0; });
    std::vector<uint8_t> rows;
    for (const Rgba& p : picture.pixels) {
        if (picture.bitsPerPixel == 16) {
            // 5-bit channels come back with their top bits repeated: 200 is stored as 25 and reads
            // back as 206.
            rows.insert(rows.end(), {from5(p.b), from5(p.g), from5(p.r)});
        } else {
            rows.insert(rows.end(), {p.b, p.g, p.r});
        }
        if (withAlpha) rows.push_back(allTransparent ? 255 : p.a);
    }
    return rows;
}

// One 32-bit draw per table entry, its bytes red, green, blue and alpha from low to high; entries
// may repeat, so there can be fewer than distinct colours.
std::vector<Rgba> makeColours(std::size_t count, std::size_t distinct, uint32_t seed) {
    uint32_t state = seed * 2654435761u + 3;
    std::vector<Rgba> table(distinct);
    for (Rgba& c : table) {
        const uint32_t v = nextRandom(state);
        c = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
    std::vector<Rgba> colours;
    // Each pixel takes the table entry chosen by the next draw modulo distinct.
    for (std::size_t i = 0; i < count; ++i) colours.push_back(table[nextRandom(state) % distinct]);
    return colours;
}

}  // namespace tessary::testing
