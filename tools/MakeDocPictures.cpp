// Draws the reference documentation's pictures of the blend modes with the
// library itself, so that they show what this build's kernels do:
//   tessary-make-doc-pictures <output dir>
// writes blend-normal.png, blend-add.png, blend-subtract.png,
// blend-multiply.png and blend-inverse-multiply.png. Each is six columns of
// backdrop (black, gray, white, red, green, blue); the top strip is the
// backdrop alone, the middle one has orange filled over it at full opacity
// under the mode, the bottom one the same orange at half opacity.

#include <tessary/io/SavePngFile.h>
#include <tessary/pixel/Color.h>
#include <tessary/pixel/Fill.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/Image.h>
#include <tessary/pixel/PixelFormat.h>

#include <cstdio>
#include <exception>
#include <string>

namespace {

using namespace tessary;

constexpr int32_t kColumn = 32;
constexpr int32_t kStrip = 24;

struct ModePicture {
    BlendMode mode;
    const char* file;
};

constexpr ModePicture kPictures[] = {
    {BlendMode::Normal, "blend-normal.png"},
    {BlendMode::Add, "blend-add.png"},
    {BlendMode::Subtract, "blend-subtract.png"},
    {BlendMode::Multiply, "blend-multiply.png"},
    {BlendMode::InverseMultiply, "blend-inverse-multiply.png"},
};

void drawPicture(BlendMode mode, const std::string& path) {
    const Color backdrop[] = {Color::gray(0),          Color::gray(128),        Color::gray(255),
                              Color::rgb(200, 40, 40), Color::rgb(40, 170, 60), Color::rgb(40, 80, 210)};
    const int32_t columns = static_cast<int32_t>(sizeof backdrop / sizeof backdrop[0]);
    Image picture(columns * kColumn, 3 * kStrip, PixelFormat::Bgrx32);
    for (int32_t i = 0; i < columns; ++i) {
        fill(backdrop[i], nullptr, picture, BlendMode::Normal, Rect{i * kColumn, 0, (i + 1) * kColumn, 3 * kStrip},
             255);
    }
    const Color orange = Color::rgb(255, 150, 40);
    fill(orange, nullptr, picture, mode, Rect{0, kStrip, columns * kColumn, 2 * kStrip}, 255);
    fill(orange, nullptr, picture, mode, Rect{0, 2 * kStrip, columns * kColumn, 3 * kStrip}, 128);
    savePngFile(picture, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output dir>\n", argv[0]);
        return 2;
    }
    try {
        for (const ModePicture& picture : kPictures)
            drawPicture(picture.mode, std::string(argv[1]) + "/" + picture.file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
