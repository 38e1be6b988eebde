// What a flush of the SDL device contexts shows, read back from the window
// on SDL's dummy video driver: the last completed frame, whole, never a band
// of a frame still being presented.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tessary/sdl/SdlDeviceContext.h>
#include <tessary/sdl/SdlRendererDeviceContext.h>

namespace tessary {
namespace {

// The 40 rows hold four bands of 10 rows each, with tops at 0, 10, 20 and 30.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 40;
constexpr int32_t kBandHeight = 10;
// Colours are written as 0xRRGGBB, which is the form that Shown::pixel returns.
constexpr uint32_t kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// The device context under test, seen the way a program sees it.
struct Shown {
    // Hides which of the two context types is in use, so that each test body runs unchanged
    // against both.
    IDeviceContext* dc;
    std::function<bool()> flush;
    std::function<uint32_t(int32_t x, int32_t y)> pixel;  // 0xRRGGBB in the window
    std::function<uint64_t()> shownFrames;
};

// The parameter is true for SdlRendererDeviceContext and false for SdlDeviceContext, which draws
// into the window surface.
class WholeFrameFlush : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The dummy driver needs no display, and the last argument of 1 overrides any driver
        // already set in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // Skips the test rather than failing it when SDL video cannot start on the machine.
        if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
        window_ = SDL_CreateWindow("test", 0, 0, kWidth, kHeight, 0);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        if (GetParam()) {
            SdlRendererDeviceContext::Options options;
            // With vsync off, a flush is not paced by the display's refresh.
            options.vsync = false;
            auto dc = std::make_shared<SdlRendererDeviceContext>(window_, kWidth, kHeight, options);
            // keep_ owns the context as a shared_ptr<void>, which still runs the right deleter, so
            // TearDown can destroy it before the window it draws into.
            keep_ = dc;
            shown_ = Shown{dc.get(), [dc] { return dc->flush(); },
                           [this](int32_t x, int32_t y) { return readRendered(x, y); },
                           [dc] { return dc->getShownFrameCount(); }};
        } else {
            auto dc = std::make_shared<SdlDeviceContext>(window_);
            keep_ = dc;
            // This pointer is set only in the surface branch and stays null for the renderer
            // branch.
            surfaceDc_ = dc.get();
            shown_ = Shown{dc.get(), [dc] { return dc->flush(); },
                           [this](int32_t x, int32_t y) { return readSurface(x, y); },
                           [dc] { return dc->getShownFrameCount(); }};
        }
    }

    void TearDown() override {
        // The context goes first, while its window and SDL are still alive.
        keep_.reset();
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    // One band of one colour, presented as a worker would.
    void presentBand(int32_t bandTop, uint32_t rgb) {
        // The band is kWidth x 10 pixels with a pitch of kWidth * 4 bytes; its pixels are
        // band-relative while the rect is given in window rows.
        std::vector<uint32_t> band(static_cast<std::size_t>(kWidth) * kBandHeight, rgb);
        shown_.dc->present(reinterpret_cast<const uint8_t*>(band.data()), kWidth * 4,
                           Rect{0, bandTop, kWidth, bandTop + kBandHeight}, bandTop);
    }
    void presentFrame(uint32_t rgb) {
        // The four bands cover the whole window, and only then is the frame marked complete.
        for (int32_t top = 0; top < kHeight; top += kBandHeight) presentBand(top, rgb);
        shown_.dc->frameCompleted();
    }
    // Samples the centre of the band, at (32, bandTop + 5).
    uint32_t bandColor(int32_t bandTop) { return shown_.pixel(kWidth / 2, bandTop + kBandHeight / 2); }

    uint32_t readSurface(int32_t x, int32_t y) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        // The surface is read directly row by row through its pitch, and SDL_GetRGB converts the
        // pixel from whatever format the surface uses.
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        Uint8 r = 0, g = 0, b = 0;
        SDL_GetRGB(reinterpret_cast<const uint32_t*>(row)[x], surface->format, &r, &g, &b);
        return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    }
    uint32_t readRendered(int32_t x, int32_t y) {
        uint32_t pixel = 0;
        const SDL_Rect one{x, y, 1, 1};
        // Reads one pixel as XRGB8888 and masks off the unused top byte.
        EXPECT_EQ(SDL_RenderReadPixels(SDL_GetRenderer(window_), &one, SDL_PIXELFORMAT_XRGB8888, &pixel, 4), 0);
        return pixel & 0xFFFFFF;
    }

    SDL_Window* window_ = nullptr;
    std::shared_ptr<void> keep_;
    SdlDeviceContext* surfaceDc_ = nullptr;
    Shown shown_{};
};

TEST_P(WholeFrameFlush, ShowsNoBandOfAFrameBeforeItCompletes) {
    // One band of an incomplete frame is expected to leave the window black after a flush, with no
    // frame counted as shown.
    presentBand(0, kRed);
    ASSERT_TRUE(shown_.flush());
    EXPECT_EQ(bandColor(0), kBlack);
    EXPECT_EQ(shown_.shownFrames(), 0u);

    for (int32_t top = kBandHeight; top < kHeight; top += kBandHeight) presentBand(top, kRed);
    shown_.dc->frameCompleted();
    ASSERT_TRUE(shown_.flush());
    for (int32_t top = 0; top < kHeight; top += kBandHeight) EXPECT_EQ(bandColor(top), kRed) << "band " << top;
    EXPECT_EQ(shown_.shownFrames(), 1u);
}

// A completed frame is expected to be the previous picture plus the bands presented since then:
// band 30 keeps the red it got in the first frame.
TEST_P(WholeFrameFlush, KeepsShowingTheCompletedFrameWhileTheNextIsPresented) {
    presentFrame(kRed);
    presentBand(0, kGreen);
    presentBand(kBandHeight, kGreen);
    ASSERT_TRUE(shown_.flush());
    for (int32_t top = 0; top < kHeight; top += kBandHeight) EXPECT_EQ(bandColor(top), kRed) << "band " << top;

    presentBand(2 * kBandHeight, kGreen);
    shown_.dc->frameCompleted();
    ASSERT_TRUE(shown_.flush());
    const uint32_t expected[] = {kGreen, kGreen, kGreen, kRed};
    for (int32_t band = 0; band < 4; ++band) EXPECT_EQ(bandColor(band * kBandHeight), expected[band]) << band;
}

// Two frames complete between the flushes, and the newer one shows green at band 0 and blue at
// band 30, while the blue band 0 of the third, incomplete frame is not shown. The count of 2 is
// one for each flush that showed a frame, not the three frames completed.
TEST_P(WholeFrameFlush, ShowsTheNewestOfFramesCompletedBetweenFlushes) {
    presentFrame(kRed);
    ASSERT_TRUE(shown_.flush());
    presentBand(0, kGreen);
    shown_.dc->frameCompleted();
    presentBand(3 * kBandHeight, kBlue);
    shown_.dc->frameCompleted();
    presentBand(0, kBlue);  // the next frame's, not complete
    ASSERT_TRUE(shown_.flush());
    const uint32_t expected[] = {kGreen, kRed, kRed, kBlue};
    for (int32_t band = 0; band < 4; ++band) EXPECT_EQ(bandColor(band * kBandHeight), expected[band]) << band;
    EXPECT_EQ(shown_.shownFrames(), 2u);
}

TEST_P(WholeFrameFlush, WakesTheMainThreadOncePerFlush) {
    // The static cast matches the parameter: true means the context is an
    // SdlRendererDeviceContext.
    const uint32_t wakeType = GetParam() ? static_cast<SdlRendererDeviceContext*>(shown_.dc)->getWakeEventType()
                                         : surfaceDc_->getWakeEventType();
    const auto wakeEvents = [wakeType] {
        SDL_PumpEvents();
        SDL_Event events[8];
        // SDL_GETEVENT removes up to 8 events of the wake type alone, so each call counts only the
        // wakes posted since the last one.
        return SDL_PeepEvents(events, 8, SDL_GETEVENT, wakeType, wakeType);
    };
    // Two completed frames before any flush are expected to post a single wake event.
    presentFrame(kRed);
    presentFrame(kGreen);
    EXPECT_EQ(wakeEvents(), 1);
    ASSERT_TRUE(shown_.flush());
    shown_.dc->frameCompleted();  // a frame that changed nothing needs no flush
    EXPECT_EQ(wakeEvents(), 0);
    presentFrame(kBlue);
    EXPECT_EQ(wakeEvents(), 1);
}

INSTANTIATE_TEST_SUITE_P(DeviceContexts, WholeFrameFlush, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             // These names become the suffixes of the test names.
                             return std::string(param.param ? "Renderer" : "WindowSurface");
                         });

// What the program drew over the window surface goes when reshown; the
// completed frame shows there again, not the bands of the next.
TEST(WindowSurfaceReshow, ShowsTheCompletedFrameOverWhatTheProgramDrew) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, kWidth, kHeight, 0);
    ASSERT_NE(window, nullptr);
    {
        SdlDeviceContext dc(window);
        std::vector<uint32_t> band(static_cast<std::size_t>(kWidth) * kHeight, kRed);
        // A whole red frame is presented and completed, then flushed as one rect.
        dc.present(reinterpret_cast<const uint8_t*>(band.data()), kWidth * 4, Rect{0, 0, kWidth, kHeight}, 0);
        dc.frameCompleted();
        ASSERT_TRUE(dc.flush());
        EXPECT_EQ(dc.getFlushedRects().size(), 1u);
        std::fill(band.begin(), band.end(), kGreen);
        // The green frame is presented but never completed, so it must not appear when the window
        // is reshown.
        dc.present(reinterpret_cast<const uint8_t*>(band.data()), kWidth * 4, Rect{0, 0, kWidth, kHeight}, 0);

        SDL_Surface* surface = SDL_GetWindowSurface(window);
        const SDL_Rect overlay{4, 4, 8, 8};
        SDL_FillRect(surface, &overlay, SDL_MapRGB(surface->format, 0, 0, 255));
        // After the program paints blue over (4, 4) to (12, 12), the test expects reshow to
        // restore the completed red frame there and a flush to report no flushed rects.
        dc.reshow(Rect{4, 4, 12, 12});
        ASSERT_TRUE(dc.flush());
        EXPECT_TRUE(dc.getFlushedRects().empty());
        Uint8 r = 0, g = 0, b = 0;
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + 6 * surface->pitch;
        SDL_GetRGB(reinterpret_cast<const uint32_t*>(row)[6], surface->format, &r, &g, &b);
        // Pixel (6, 6) lies inside the blue square, and it is expected to read red rather than
        // blue or the uncompleted green.
        EXPECT_EQ((uint32_t{r} << 16) | (uint32_t{g} << 8) | b, kRed);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}

// The picture fills as much of the window as whole multiples allow, centred
// between black borders; the software renderer draws into the window surface.
TEST(RendererScaling, ScalesByWholeMultiplesBetweenBorders) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    // 150 x 100 takes the 64 x 40 picture twice: 128 x 80 from (11, 10).
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, 150, 100, 0);
    ASSERT_NE(window, nullptr);
    {
        SdlRendererDeviceContext::Options options;
        options.vsync = false;
        SdlRendererDeviceContext dc(window, kWidth, kHeight, options);
        std::vector<uint32_t> picture(static_cast<std::size_t>(kWidth) * kHeight, kRed);
        // At a scale of 2, the green pixel is expected to cover window pixels 11 to 12 by 10 to
        // 11.
        picture[0] = kGreen;  // the top left pixel
        dc.present(reinterpret_cast<const uint8_t*>(picture.data()), kWidth * 4, Rect{0, 0, kWidth, kHeight}, 0);
        dc.frameCompleted();
        ASSERT_TRUE(dc.flush());
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        ASSERT_NE(surface, nullptr);
        const auto at = [surface](int x, int y) {
            const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
            Uint8 r = 0, g = 0, b = 0;
            SDL_GetRGB(reinterpret_cast<const uint32_t*>(row)[x], surface->format, &r, &g, &b);
            return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
        };
        const struct {
            int x, y;
            uint32_t rgb;
        } cases[] = {{10, 50, kBlack}, {139, 50, kBlack}, {75, 9, kBlack}, {75, 90, kBlack},
                     {11, 10, kGreen}, {12, 11, kGreen},  {13, 10, kRed},  {138, 89, kRed}};
        for (const auto& c : cases) EXPECT_EQ(at(c.x, c.y), c.rgb) << "at " << c.x << ", " << c.y;
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}

}  // namespace
}  // namespace tessary
