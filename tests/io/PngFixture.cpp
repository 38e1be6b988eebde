/*
 * Builds PNG test files with libpng's writer from logical samples, then edits their bytes.
 * makeRandomPicture fills a PngPicture from a seeded generator. encodePng packs the samples into
 * rows, turns the palette, transparency and text into libpng's structures, and runs the writer,
 * which appends its output to a vector. listChunks walks the chunk layout so that fixCrc,
 * setHeaderSize and insertChunk can change a chunk and recompute its CRC. writeFile, readFile and
 * TemporaryDirectory put these bytes on disk for loaders that read files.
 */
#include "tests/io/PngFixture.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tessary::testing {

namespace {

// Chunk lengths are stored most significant byte first: the bytes 00 00 00 0D read as 13.
uint32_t readBigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Mirror of readBigEndian32: 0x01020304 is written as 01 02 03 04, the order PNG uses for lengths,
// CRCs and the IHDR sizes.
void writeBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Packs logical samples into PNG rows: sub-byte samples most significant
// first, 16-bit samples big-endian, each row preceded by nothing (libpng adds
// the filter byte).
std::vector<uint8_t> packRows(const PngPicture& p, std::size_t* rowBytes) {
    // Rows are rounded up to whole bytes: a 10-pixel grey row at 1 bit is 10 bits, so (10 + 7) / 8
    // = 2 bytes.
    const std::size_t samplesPerRow = std::size_t{p.width} * static_cast<std::size_t>(channelCount(p.colorType));
    *rowBytes = (samplesPerRow * static_cast<std::size_t>(p.bitDepth) + 7) / 8;
    // Starts zeroed because sub-byte samples are ORed into place below, not assigned.
    std::vector<uint8_t> packed(*rowBytes * p.height, 0);
    for (uint32_t y = 0; y < p.height; ++y) {
        uint8_t* row = &packed[y * *rowBytes];
        for (std::size_t i = 0; i < samplesPerRow; ++i) {
            const uint16_t v = p.samples[y * samplesPerRow + i];
            if (p.bitDepth == 16) {
                row[2 * i] = static_cast<uint8_t>(v >> 8);
                row[2 * i + 1] = static_cast<uint8_t>(v);
            } else if (p.bitDepth == 8) {
                row[i] = static_cast<uint8_t>(v);
            } else {
                // Example at bitDepth 2: sample i = 1 starts at bit 2, so shift = 8 - 2 - 2 = 4
                // and it lands in bits 5..4 of byte 0. A sample must be below 2^bitDepth, or its
                // extra bits overlap its neighbours'.
                const std::size_t bit = i * static_cast<std::size_t>(p.bitDepth);
                const int shift = 8 - p.bitDepth - static_cast<int>(bit % 8);
                row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | (v << shift));
            }
        }
    }
    return packed;
}

// The write callback. The I/O pointer is the vector that encodePng registered. A throwing insert
// is caught, and png_error is called only after the handler has finished, so libpng's longjmp back
// to encodeProtected never crosses a live C++ exception or libpng's C frames.
void appendToVector(png_structp png, png_bytep data, size_t length) {
    bool failed = false;
    try {
        auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
        out->insert(out->end(), data, data + length);
    } catch (...) {
        failed = true;
    }
    if (failed) png_error(png, "out of memory");
}

// Output goes to memory, so there is nothing to flush.
void flushNothing(png_structp) {}

// Only trivially destructible locals: libpng may jump back here.
bool encodeProtected(png_structp png, png_infop info, const PngPicture* p, png_bytepp rows, png_colorp palette,
                     int paletteSize, png_bytep alphas, int alphaCount, png_color_16p transparentColor,
                     png_textp text) {
    // setjmp returns nonzero when libpng reports an error by jumping back here, and any failure in
    // the calls below then makes the function return false.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, p->width, p->height, p->bitDepth, p->colorType,
                 p->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, p->compressionLevel);
    // PLTE is written only when the caller supplied palette entries.
    if (paletteSize > 0) png_set_PLTE(png, info, palette, paletteSize);
    // tRNS takes either per-entry alphas (palette) or the single transparent colour (grey or RGB).
    // encodePng passes at most one kind.
    if (alphas != nullptr || transparentColor != nullptr) png_set_tRNS(png, info, alphas, alphaCount, transparentColor);
    if (text != nullptr) png_set_text(png, info, text, 1);
    // The order matters: header and ancillary chunks first, then every row as IDAT, then IEND.
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

// Grey and palette pictures have one channel each through the default case, and so does any
// unknown code.
int channelCount(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

PngPicture makeRandomPicture(uint32_t width, uint32_t height, int colorType, int bitDepth, uint32_t seed) {
    PngPicture p;
    p.width = width;
    p.height = height;
    p.colorType = colorType;
    p.bitDepth = bitDepth;
    // The same seed always gives the same samples, so a failing case can be repeated.
    uint32_t state = seed * 2654435761u + 1;
    // A 32-bit xorshift step: three shift-and-xor mixes of the shared state.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // The number of values at this depth: 2 at 1 bit, 256 at 8, 65536 at 16. Taking the modulo
    // keeps every sample in range.
    const uint32_t levels = 1u << bitDepth;
    const std::size_t count = std::size_t{width} * height * static_cast<std::size_t>(channelCount(colorType));
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        // At most 256 palette entries: 16 at 4 bits and 256 at 8, so every index below is valid.
        const uint32_t entries = levels < 256 ? levels : 256;
        for (uint32_t i = 0; i < entries * 3; ++i) p.palette.push_back(static_cast<uint8_t>(next()));
        for (std::size_t i = 0; i < count; ++i) p.samples.push_back(static_cast<uint16_t>(next() % entries));
    } else {
        for (std::size_t i = 0; i < count; ++i) p.samples.push_back(static_cast<uint16_t>(next() % levels));
    }
    return p;
}

std::vector<uint8_t> encodePng(const PngPicture& p) {
    std::size_t rowBytes = 0;
    std::vector<uint8_t> packed = packRows(p, &rowBytes);
    // Row pointers into packed for png_write_image. packed must live until the write ends.
    std::vector<png_bytep> rows(p.height);
    for (uint32_t y = 0; y < p.height; ++y) rows[y] = packed.data() + y * rowBytes;

    std::vector<png_color> palette;
    // Bytes are grouped in threes into png_color. A trailing partial triple is dropped.
    for (std::size_t i = 0; i + 2 < p.palette.size(); i += 3)
        palette.push_back({p.palette[i], p.palette[i + 1], p.palette[i + 2]});
    std::vector<png_byte> alphas;
    png_color_16 transparentColor{};
    png_color_16p transparentColorPointer = nullptr;
    // Palette alphas are cut to one byte each; grey uses the first value; other types use the
    // first three as red, green, blue. With too few values, no tRNS is written.
    if (p.transparency) {
        const std::vector<uint16_t>& t = *p.transparency;
        if (p.colorType == PNG_COLOR_TYPE_PALETTE) {
            for (uint16_t a : t) alphas.push_back(static_cast<png_byte>(a));
        } else if (p.colorType == PNG_COLOR_TYPE_GRAY && !t.empty()) {
            transparentColor.gray = t[0];
            transparentColorPointer = &transparentColor;
        } else if (t.size() >= 3) {
            transparentColor.red = t[0];
            transparentColor.green = t[1];
            transparentColor.blue = t[2];
            transparentColorPointer = &transparentColor;
        }
    }
    // Locals, because png_text holds only pointers into these strings, and those pointers must
    // stay valid until the write ends.
    std::string key = "Comment";
    std::string value = p.text.value_or("");
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = key.data();
    text.text = value.data();

    std::vector<uint8_t> out;
    // No error functions are given, so libpng reports errors through its own handler, which jumps
    // to the setjmp in encodeProtected.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // If either structure cannot be made, ok stays false and the call throws below.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info != nullptr) {
        png_set_write_fn(png, &out, appendToVector, flushNothing);
        ok = encodeProtected(png, info, &p, rows.data(), palette.data(), static_cast<int>(palette.size()),
                             alphas.empty() ? nullptr : alphas.data(), static_cast<int>(alphas.size()),
                             transparentColorPointer, p.text ? &text : nullptr);
    }
    // Runs on both paths, before the throw as well as before the return.
    png_destroy_write_struct(&png, &info);
    if (!ok) throw std::runtime_error("libpng could not encode the test picture");
    return out;
}

// The walk starts after the 8-byte signature. Each chunk takes length + 12 bytes (length, type,
// data, CRC), so IHDR at offset 8 with 13 data bytes puts the next chunk at 33.
std::vector<ChunkPosition> listChunks(const std::vector<uint8_t>& png) {
    std::vector<ChunkPosition> chunks;
    std::size_t offset = 8;
    while (offset + 12 <= png.size()) {
        const uint32_t length = readBigEndian32(&png[offset]);
        // The loop condition guarantees offset + 12 <= size, so this subtraction cannot wrap. The
        // walk stops at the first chunk that runs past the end, which is why a cut file lists only
        // its intact chunks.
        if (length > png.size() - offset - 12) break;
        chunks.push_back({offset, length,
                          std::string(png.begin() + static_cast<std::ptrdiff_t>(offset) + 4,
                                      png.begin() + static_cast<std::ptrdiff_t>(offset) + 8)});
        offset += std::size_t{length} + 12;
    }
    return chunks;
}

// The CRC covers the type and the data (length + 4 bytes) but not the length field, and it is
// stored right after the data.
void fixCrc(std::vector<uint8_t>& png, const ChunkPosition& chunk) {
    const uint8_t* typeAndData = &png[chunk.offset + 4];
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), typeAndData, chunk.length + 4);
    writeBigEndian32(&png[chunk.offset + 8 + chunk.length], static_cast<uint32_t>(crc));
}

// The IHDR data starts 8 bytes into the chunk: width first, then height.
void setHeaderSize(std::vector<uint8_t>& png, uint32_t width, uint32_t height) {
    const ChunkPosition header = listChunks(png).at(0);
    if (header.type != "IHDR") throw std::runtime_error("the first chunk is not IHDR");
    writeBigEndian32(&png[header.offset + 8], width);
    writeBigEndian32(&png[header.offset + 12], height);
    fixCrc(png, header);
}

void insertChunk(std::vector<uint8_t>& png, std::size_t offset, const std::string& type,
                 const std::vector<uint8_t>& data) {
    if (type.size() != 4) throw std::invalid_argument("a chunk type has four letters");
    // The CRC slot is left zero here and filled by fixCrc once the chunk sits in the file.
    std::vector<uint8_t> chunk(12 + data.size());
    writeBigEndian32(&chunk[0], static_cast<uint32_t>(data.size()));
    std::copy(type.begin(), type.end(), chunk.begin() + 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    // An offset that is not a chunk start would split another chunk and break listChunks' walk.
    png.insert(png.begin() + static_cast<std::ptrdiff_t>(offset), chunk.begin(), chunk.end());
    fixCrc(png, {offset, static_cast<uint32_t>(data.size()), type});
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Truncates, so an existing file is replaced whole. The single check after the write catches a
    // failure to open as well as a failure to write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Reads raw bytes up to the end of the file, with no newline translation.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessary-io-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string's buffer in place, so pattern then holds the
    // created path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // The error is discarded so the destructor never throws, even if the directory is already
    // gone.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tessary::testing
