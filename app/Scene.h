#pragma once
// The demo the window shows: snow falling over a cascade of translucent
// badges, one of which follows the mouse. The Scene builds its Screen over the
// window's pixels, creates the sprites, animates them once per pass of the
// frame loop and measures the frame rate.
//
// Its platform inputs come in through small seams, so that it runs the same
// over a real window and over an in-memory one: the device context and client
// size, the cursor, the worker count, the image files, and the microsecond
// clock (tessary::getMicrosecondTime, which tests can drive).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <tessary/pixel/Geometry.h>
#include <tessary/platform/CriticalSection.h>
#include <tessary/platform/IDeviceContext.h>
#include <tessary/screen/WorkerCount.h>

namespace tessary {
class Image;
class ImageSprite;
class Screen;
}  // namespace tessary

struct Flake {
    int32_t id = 0;
    int32_t dx = 0;           // pixels per pass, always within -speed..speed
    int32_t speed = 1;        // pixels per pass downwards, 1..4
    int32_t baseOpacity = 0;  // 32, 64, 128 or 192; restored at each wrap
    std::shared_ptr<tessary::ImageSprite> sprite;
};

class Scene {
public:
    // Where the pointer is, in the window's client coordinates, also when it
    // is outside the window. Called on the frame thread.
    using CursorSource = std::function<tessary::Point()>;
    // Reads one of the demo's image files by its name and throws what
    // tessary::loadImageFile throws; left empty, it is loadImageFile.
    using ImageSource = std::function<std::shared_ptr<tessary::Image>(const char* fileName)>;
    // Called with the Screen once the demo's own frame callback is added,
    // before the frame thread starts: a program that watches the demo's
    // passes adds its own callback here, so that it sees the first one.
    using ScreenHook = std::function<void(tessary::Screen&)>;

    static constexpr int32_t kFollowerId = 40;
    static constexpr int32_t kFlakeCount = 900;
    static constexpr int32_t kFrameTimeSlots = 16;

    // Builds every sprite and starts the frame thread. Reads "load.gra",
    // "snow.png" and "snow2.png", in this order, from the current directory.
    // Errors (a missing or bad image file, a refused thread) leave the
    // constructor as they were raised, and what was built is released.
    Scene(std::shared_ptr<tessary::IDeviceContext> dc, int32_t clientWidth, int32_t clientHeight, CursorSource cursor,
          tessary::WorkerCount workerCount = tessary::onePerProcessor(), ImageSource images = nullptr,
          const ScreenHook& beforeStart = nullptr);
    // Stops the frame thread and all workers before anything is released.
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // One animation step: the follower to the cursor, the flakes one step
    // down, one frame-time sample. Runs on the frame thread under frameLock;
    // always false, so it stays registered.
    bool update();
    // The whole window is redrawn in the next pass.
    void paint();
    // Frames per second over the last 16 recorded pass intervals; 0.0 before
    // the first. Intervals are measured in microseconds, so passes shorter
    // than a millisecond count with their true length.
    double getFps() const;

    const std::shared_ptr<tessary::Screen>& getScreen() const { return screen_; }
    const std::vector<Flake>& getFlakes() const { return flakes_; }

private:
    void createSprites(const ImageSource& images);
    void followCursor();
    void moveFlakes();
    void sampleFrameTime();

    // Declared in the order of construction: a failed constructor releases
    // the Screen before the device context it borrows.
    std::shared_ptr<tessary::IDeviceContext> dc_;
    CursorSource cursor_;
    std::shared_ptr<tessary::Screen> screen_;
    std::vector<Flake> flakes_;
    mutable tessary::CriticalSection fpsLock_;
    int32_t nextSample_ = 0;      // frame thread only
    uint64_t lastFrameTime_ = 0;  // frame thread only, in microseconds; 0 means no pass yet
    // Under fpsLock_: pass intervals in microseconds; -1 marks an empty slot.
    std::array<int32_t, kFrameTimeSlots> frameTimes_{};
};
