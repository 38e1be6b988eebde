// Animates a sprite sheet on a Screen without a window: one sprite steps
// through the eight frames of a sheet (a spinning, growing ring) while it
// crosses the picture, its reflection on the floor below follows it (the
// same frames mirrored, squashed to half their height and tinted), and each
// composed frame is saved as spritesheet-0.png ... spritesheet-7.png. Each
// change is one call: a sprite marks what it changes for the next frame
// itself.

#include <tessary/tessary.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

using namespace tessary;

namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 96;
constexpr int32_t kFrameSize = 32;
constexpr int32_t kFrames = 8;

// Eight frames side by side: a ring whose bright arc turns an eighth of a
// circle and whose radius grows from frame to frame; transparent around it.
std::shared_ptr<Image> makeSheet() {
    auto sheet = std::make_shared<Image>(kFrames * kFrameSize, kFrameSize, PixelFormat::Bgra32);
    ImageWriteLock pixels(*sheet);
    const double pi = 3.14159265358979;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        const double radius = 8.0 + frame;
        for (int32_t y = 0; y < kFrameSize; ++y) {
            uint8_t* row = pixels.pixels() + y * sheet->getPitch();
            for (int32_t x = 0; x < kFrameSize; ++x) {
                const double dx = x + 0.5 - kFrameSize / 2.0, dy = y + 0.5 - kFrameSize / 2.0;
                const double ring = 1.0 - std::fabs(std::sqrt(dx * dx + dy * dy) - radius) / 3.0;
                const double turn = std::fmod(std::atan2(dy, dx) / (2 * pi) + 1.0 - frame / double(kFrames), 1.0);
                uint8_t* pixel = row + (frame * kFrameSize + x) * 4;  // blue, green, red, alpha
                pixel[0] = static_cast<uint8_t>(80 + 175 * turn);
                pixel[1] = static_cast<uint8_t>(200 * turn);
                pixel[2] = 255;
                pixel[3] = static_cast<uint8_t>(ring <= 0 ? 0 : 255 * ring);
            }
        }
    }
    return sheet;
}

// The window, in memory: presented bands are copied into a picture.
class PictureWindow : public IDeviceContext {
public:
    PictureWindow() : picture_(kWidth, kHeight, PixelFormat::Bgrx32) {}

    void present(const uint8_t* bandRows, int32_t bandPitch, const Rect& dirty, int32_t bandTop) override {
        ImageWriteLock pixels(picture_);
        for (int32_t y = dirty.top; y < dirty.bottom; ++y) {
            const uint8_t* from = bandRows + (y - bandTop) * bandPitch + dirty.left * 4;
            uint8_t* to = pixels.pixels() + y * picture_.getPitch() + dirty.left * 4;
            for (int32_t i = 0; i < (dirty.right - dirty.left) * 4; ++i) to[i] = from[i];
        }
    }

    const Image& getPicture() const { return picture_; }

private:
    Image picture_;
};

Rect frameRect(int32_t frame) { return Rect{frame * kFrameSize, 0, (frame + 1) * kFrameSize, kFrameSize}; }

}  // namespace

int main() {
    PictureWindow window;
    Screen screen(window, kWidth, kHeight, fixedWorkers(2));
    screen.setBackground(Color::rgb(20, 24, 40));
    screen.createFillRectSprite(1, Rect{0, kHeight - 20, kWidth, kHeight}, 0, Color::rgb(60, 70, 90))->show();
    const std::shared_ptr<Image> sheet = makeSheet();
    const std::shared_ptr<ImageSprite> ring = screen.createImageSprite(2, 4, 30, 1, sheet, frameRect(0));
    ring->show();
    const std::shared_ptr<ImageSprite> reflection =
        screen.createImageSprite(3, 4, kHeight - 18, 1, sheet, frameRect(0));
    reflection->setFlip(Flip::Vertical);
    reflection->setDestinationSize(kFrameSize, kFrameSize / 2);
    reflection->setFilter(Filter::Bilinear);
    reflection->setTint(Color::rgba(140, 160, 255, 100));
    reflection->show();

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    int32_t saved = 0;
    std::string failure;
    screen.addFrameCallback([&](Screen& calling) {
        // The frame this pass draws shows the changes of the pass before:
        // once it is on the window, save it and make the next changes.
        calling.finishFrame();
        try {
            savePngFile(window.getPicture(), "spritesheet-" + std::to_string(saved) + ".png");
        } catch (const std::exception& e) {
            failure = e.what();
        }
        ++saved;
        if (saved == kFrames || !failure.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            finished.notify_all();
            return true;
        }
        ring->setSourceRect(frameRect(saved));
        ring->setPosition(4 + saved * 18, 30 - saved * 2);
        reflection->setSourceRect(frameRect(saved));
        reflection->setPosition(4 + saved * 18, kHeight - 18);
        return false;
    });
    screen.invalidateAll();
    screen.start();
    {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return done; });
    }
    screen.stop();
    if (!failure.empty()) {
        std::fprintf(stderr, "spritesheet: %s\n", failure.c_str());
        return 1;
    }
    std::printf("spritesheet: saved spritesheet-0.png ... spritesheet-%d.png (%d x %d), Tessary %s\n", kFrames - 1,
                kWidth, kHeight, TESSARY_VERSION_STRING);
    return 0;
}
