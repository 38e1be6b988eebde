// How much a Screen costs when its callback changes nothing, and how close
// the frame rate comes to a limit: a measured run, not a unit test, since
// both depend on the machine's timers and load.
//
//   frame_pacing [seconds per measurement, default 5]

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include <tessary/screen/Screen.h>
#include <tessary/sprite/FillRectSprite.h>
#include "platform/MemoryDeviceContext.h"

using namespace tessary;

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Measured {
    double cpuShare;  // of one core
    double passesPerSecond;
    double framesPerSecond;  // composed
};

// Runs `setup` on a fresh started Screen with one square, lets it settle for
// half a second, then measures for `seconds`.
Measured measure(double seconds, const std::function<void(Screen&, FillRectSprite&)>& setup) {
    MemoryDeviceContext dc(kWidth, kHeight, 0, MemoryDeviceContext::Recording::CountOnly);
    Screen screen(dc, kWidth, kHeight);
    screen.setBackground(Color::rgb(255, 255, 255));
    const auto square = screen.createFillRectSprite(1, Rect{0, 0, 80, 80}, 1, Color::rgb(200, 0, 0));
    square->show();
    square->invalidate();
    setup(screen, *square);
    screen.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double cpu0 = processCpuSeconds();
    const double wall0 = wallSeconds();
    const uint64_t passes0 = screen.getPassCount();
    const uint64_t frames0 = screen.getComposedFrameCount();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = wallSeconds() - wall0;
    const Measured measured{(processCpuSeconds() - cpu0) / wall,
                            static_cast<double>(screen.getPassCount() - passes0) / wall,
                            static_cast<double>(screen.getComposedFrameCount() - frames0) / wall};
    screen.stop();
    return measured;
}

// Moves the square one column per 2 ms of the pass clock, whatever the rate:
// at any of the limits measured every pass moves it.
TimedFrameCallback moving(FillRectSprite& square) {
    return [&square](Screen&, const FrameInfo& info) {
        const auto x = static_cast<int32_t>((info.time / 2000) % (kWidth - 80));
        if (x != square.getX()) {
            square.invalidate();
            square.setPosition(x, 40);
            square.invalidate();
        }
        return FrameResult::Continue;
    };
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    std::printf("%-52s %10s %12s %12s\n", "measurement", "CPU/core", "passes/s", "frames/s");
    auto print = [](const char* name, const Measured& m) {
        std::printf("%-52s %9.2f%% %12.1f %12.1f\n", name, 100.0 * m.cpuShare, m.passesPerSecond, m.framesPerSecond);
    };
    print("idle timed callback, no limit", measure(seconds, [](Screen& screen, FillRectSprite&) {
              screen.addFrameCallback([](Screen&, const FrameInfo&) { return FrameResult::Idle; });
          }));
    print("unchanging bool callback, limit 60", measure(seconds, [](Screen& screen, FillRectSprite&) {
              screen.setFrameRateLimit(60);
              screen.addFrameCallback([](Screen&) { return false; });
          }));
    print("unchanging bool callback, no limit (as before)", measure(seconds, [](Screen& screen, FillRectSprite&) {
              screen.addFrameCallback([](Screen&) { return false; });
          }));
    for (const double limit : {30.0, 60.0, 144.0}) {
        const Measured m = measure(seconds, [limit](Screen& screen, FillRectSprite& square) {
            screen.setFrameRateLimit(limit);
            screen.addFrameCallback(moving(square));
        });
        char name[64];
        std::snprintf(name, sizeof name, "moving square, limit %.0f (frames/limit %.4f)", limit,
                      m.framesPerSecond / limit);
        print(name, m);
    }
    return 0;
}
