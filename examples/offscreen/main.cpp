// Composes a picture in memory, without a window, and saves it as
// offscreen.png: a soft disc drawn under each of the five blend modes, over
// stripes filled under the same modes. The columns, left to right: Normal,
// Add, Subtract, Multiply, InverseMultiply; the upper row is the stripe, the
// lower row the disc. (The //! [name] lines mark what the reference
// documentation quotes.)

//! [include]
#include <tessary/tessary.h>
//! [include]

#include <cmath>
#include <cstdio>
#include <memory>

using namespace tessary;

//! [disc]
// A white disc whose alpha fades towards its edge, drawn pixel by pixel.
std::shared_ptr<Image> makeDisc(int32_t size) {
    auto disc = std::make_shared<Image>(size, size, PixelFormat::Bgra32);
    ImageWriteLock pixels(*disc);
    for (int32_t y = 0; y < size; ++y) {
        uint8_t* row = pixels.pixels() + y * disc->getPitch();
        for (int32_t x = 0; x < size; ++x) {
            const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
            const double edge = 1.0 - std::sqrt(dx * dx + dy * dy) / (size / 2.0);
            const uint8_t alpha = static_cast<uint8_t>(edge <= 0 ? 0 : std::fmin(255.0, edge * 2 * 255));
            uint8_t* pixel = row + x * 4;  // blue, green, red, alpha
            pixel[0] = 255, pixel[1] = 220, pixel[2] = 180, pixel[3] = alpha;
        }
    }
    return disc;
}
//! [disc]

int main() {
    //! [compose]
    const BlendMode modes[] = {BlendMode::Normal, BlendMode::Add, BlendMode::Subtract, BlendMode::Multiply,
                               BlendMode::InverseMultiply};
    const int32_t cell = 96;
    Image picture(5 * cell, 2 * cell, PixelFormat::Bgrx32);
    fill(Color::rgb(40, 60, 110), nullptr, picture, BlendMode::Normal, Rect{0, 0, 5 * cell, 2 * cell}, 255);

    const std::shared_ptr<Image> disc = makeDisc(cell - 16);
    for (int32_t i = 0; i < 5; ++i) {
        const int32_t left = i * cell;
        // Upper row: a translucent orange stripe under the mode.
        fill(Color::rgba(255, 140, 0, 160), nullptr, picture, modes[i], Rect{left + 8, 24, left + cell - 8, 72}, 255);
        // Lower row: the disc under the mode, at three quarters opacity.
        const Rect place{left + 8, cell + 8, left + cell - 8, 2 * cell - 8};
        blit(Point{0, 0}, nullptr, *disc, picture, modes[i], place, 192);
    }
    //! [compose]

    //! [save]
    try {
        savePngFile(picture, "offscreen.png");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "offscreen: %s\n", e.what());
        return 1;
    }
    //! [save]
    std::printf("offscreen: saved offscreen.png (%d x %d), Tessary %s\n", picture.getWidth(), picture.getHeight(),
                TESSARY_VERSION_STRING);
    return 0;
}
