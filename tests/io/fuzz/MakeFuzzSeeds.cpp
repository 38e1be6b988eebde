// Writes the starting corpus of the image fuzz target into the directory
// given: a small PNG file of every colour type and bit depth, with and without
// a transparency chunk, plain and interlaced; JPEG files of every colour
// space, baseline and progressive; BMP files of every depth.

#include <png.h>

#include <cstdio>
#include <string>

#include "tests/io/ImageFixtures.h"
#include "tests/io/PngFixture.h"

int main(int argc, char** argv) {
    // Exits with 2 when the directory is not given as the only argument.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    using tessary::testing::PngPicture;
    const struct {
        int colorType;
        // Depth lists are padded with zeros; the loop below stops at the first zero.
        int depths[5];
    } kinds[] = {
        {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}}, {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
        {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},  {PNG_COLOR_TYPE_RGB, {8, 16}},
        {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
    };
    // Incremented for every file written, so each picture gets its own seed.
    uint32_t seed = 1;
    int written = 0;
    try {
        for (const auto& kind : kinds) {
            for (int depth : kind.depths) {
                if (depth == 0) break;
                // Bit 0 of variant turns on interlacing and bit 1 adds transparency and text; the
                // size grows with the variant, from 5x3 to 8x6.
                for (int variant = 0; variant < 4; ++variant) {
                    PngPicture p =
                        tessary::testing::makeRandomPicture(5 + variant, 3 + variant, kind.colorType, depth, seed++);
                    p.interlaced = (variant & 1) != 0;
                    if ((variant & 2) != 0) {
                        // The palette transparency holds two entries, 0 and 128.
                        if (kind.colorType == PNG_COLOR_TYPE_PALETTE) p.transparency = std::vector<uint16_t>{0, 128};
                        // The first sample's value becomes the transparent gray.
                        if (kind.colorType == PNG_COLOR_TYPE_GRAY) p.transparency = std::vector<uint16_t>{p.samples[0]};
                        if (kind.colorType == PNG_COLOR_TYPE_RGB)
                            p.transparency = std::vector<uint16_t>{p.samples[0], p.samples[1], p.samples[2]};
                        p.text = "seed";
                    }
                    // Name parts: colour type number, depth and variant, e.g. seed-3-4-2.png for a
                    // four-bit palette picture of variant 2.
                    const std::string name = std::string(argv[1]) + "/seed-" + std::to_string(kind.colorType) + "-" +
                                             std::to_string(depth) + "-" + std::to_string(variant) + ".png";
                    tessary::testing::writeFile(name, tessary::testing::encodePng(p));
                    ++written;
                }
            }
        }
        // Widths 10, 12 and 13 for 1, 3 and 4 components, each 7 rows high.
        for (int components : {1, 3, 4}) {
            for (bool progressive : {false, true}) {
                tessary::testing::JpegPicture p =
                    tessary::testing::makeJpegPicture(9 + uint32_t(components), 7, components, seed++);
                p.progressive = progressive;
                p.quality = 50;
                const std::string name = std::string(argv[1]) + "/seed-jpeg-" + std::to_string(components) +
                                         (progressive ? "-progressive" : "") + ".jpg";
                tessary::testing::writeFile(name, tessary::testing::encodeJpeg(p));
                ++written;
            }
        }
        for (int bits : {1, 4, 8, 16, 24, 32}) {
            for (uint32_t infoBytes : {40u, 124u}) {
                // The 124-byte header is written only for 32-bit pictures, so there are seven BMP
                // files.
                if (infoBytes == 124 && bits != 32) continue;
                tessary::testing::BmpPicture p =
                    tessary::testing::makeBmpPicture(5, 3, bits, bits < 8 ? std::size_t{1} << bits : 15, seed++);
                p.infoBytes = infoBytes;
                // Bit 3 is set only for 8 and 24 of these depths, so those two are top-down.
                p.topDown = (bits & 8) != 0;
                const std::string name = std::string(argv[1]) + "/seed-bmp-" + std::to_string(bits) + "-" +
                                         std::to_string(infoBytes) + ".bmp";
                tessary::testing::writeFile(name, tessary::testing::encodeBmp(p));
                ++written;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    // 60 PNG, 6 JPEG and 7 BMP files, 73 in all, when every write succeeds.
    std::printf("%d seeds written\n", written);
    return 0;
}
