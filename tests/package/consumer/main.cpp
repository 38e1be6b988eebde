// A program that knows Tessary only as an installed package: it includes the
// umbrella header, composes a scene through a Screen into its own in-memory
// window and checks what arrived there.

#include <tessary/tessary.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

// The window of this program: presented bands are copied into a pixel array.
class MemoryWindow : public tessary::IDeviceContext {
public:
    void present(const uint8_t* bandRows, int32_t bandPitch, const tessary::Rect& dirty, int32_t bandTop) override {
        std::lock_guard<std::mutex> guard(lock_);
        for (int32_t y = dirty.top; y < dirty.bottom; ++y) {
            const uint8_t* row = bandRows + static_cast<std::ptrdiff_t>(y - bandTop) * bandPitch;
            std::memcpy(&pixels_[static_cast<std::size_t>(y) * kWidth + dirty.left], row + dirty.left * 4,
                        static_cast<std::size_t>(dirty.right - dirty.left) * 4);
        }
    }

    uint32_t pixel(int32_t x, int32_t y) {
        std::lock_guard<std::mutex> guard(lock_);
        return pixels_[static_cast<std::size_t>(y) * kWidth + x] & 0xFFFFFFu;
    }

private:
    std::mutex lock_;
    std::vector<uint32_t> pixels_ = std::vector<uint32_t>(static_cast<std::size_t>(kWidth) * kHeight);
};

int fail(const char* what) {
    std::fprintf(stderr, "consumer: %s\n", what);
    return 1;
}

}  // namespace

int main() {
    // The library this program runs with is the one its headers describe.
    const tessary::Version version = tessary::getVersion();
    if (version.major != TESSARY_VERSION_MAJOR || version.minor != TESSARY_VERSION_MINOR ||
        version.patch != TESSARY_VERSION_PATCH) {
        std::fprintf(stderr, "consumer: library %d.%d.%d, headers %s\n", version.major, version.minor, version.patch,
                     TESSARY_VERSION_STRING);
        return fail("the library's version is not the headers'");
    }
    if (std::strcmp(tessary::getVersionString(), TESSARY_VERSION_STRING) != 0) return fail("wrong version string");

    MemoryWindow window;
    tessary::Screen screen(window, kWidth, kHeight, tessary::fixedWorkers(2));
    auto background = screen.createFillRectSprite(1, tessary::Rect{0, 0, kWidth, kHeight}, 0, tessary::Color::gray(0));
    auto badge = std::make_shared<tessary::Image>(8, 8, tessary::PixelFormat::Bgrx32);
    tessary::fill(tessary::Color::rgb(255, 0, 0), nullptr, *badge, tessary::BlendMode::Normal,
                  tessary::Rect{0, 0, 8, 8}, 255);
    auto sprite = screen.createImageSprite(2, 10, 10, 1, badge);
    background->show();
    sprite->show();
    screen.invalidateAll();

    screen.start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (window.pixel(12, 12) != 0xFF0000u && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    screen.stop();

    if (window.pixel(12, 12) != 0xFF0000u) return fail("the sprite never reached the window");
    if (window.pixel(30, 30) != 0) return fail("the background is not black");

    // Errors cross the library's boundary as its own exception types.
    try {
        tessary::loadImageFile("no-such-file.png");
        return fail("a missing file loaded");
    } catch (const tessary::Exception& e) {
        std::printf("consumer: %s\n", e.what());
    }
    std::printf("consumer: Tessary %s composed %llu frame(s)\n", TESSARY_VERSION_STRING,
                static_cast<unsigned long long>(screen.getComposedFrameCount()));
    return 0;
}
