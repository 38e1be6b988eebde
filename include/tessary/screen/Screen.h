#pragma once
// The composition surface of one window: it owns the sprites' manager and
// drawer, creates sprites, keeps the per-frame callbacks, runs the frame
// thread and copies composed bands to the window.

#include <cstdint>
#include <functional>
#include <memory>

#include <tessary/Export.h>
#include <tessary/pixel/Color.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/platform/IDeviceContext.h>
#include <tessary/screen/WorkerCount.h>
#include <tessary/sprite/DamageMode.h>
#include <tessary/thread/Thread.h>

namespace tessary {

class FillRectSprite;
class FrameLoop;
class IImage;
class Image;
class ImageSprite;
class Screen;
class SpriteDrawer;
class SpriteManager;

/// Called once per pass of the frame loop, on the frame thread, with frameLock
/// held: the place to move, show, hide and restyle sprites. Returning true
/// removes it after that call. It may hold a plain pointer to what it needs,
/// as long as the owner stops the Screen before that goes.
///
/// In a pass that composes a frame, the callbacks run while the render
/// workers draw that frame, which they take from the state it had when the
/// pass began: what a callback changes shows from the next frame on. The
/// pixels of an Image that a sprite shows must therefore not be written in a
/// callback (give the sprite its image before it is shown, or keep the image
/// unchanged while the Screen runs).
using FrameCallback = std::function<bool(Screen&)>;

/// The composition surface of one window. It owns the sprites (through its
/// SpriteManager) and its SpriteDrawer, creates sprites, keeps the frame
/// callbacks and runs the frame thread, which composes the dirty parts of the
/// picture in bands with its render workers, starting from the background
/// colour, and presents them to the IDeviceContext.
///
/// Threads: sprites change only under the Screen's frame lock, that is in
/// frame callbacks or while the Screen is stopped. The operations that say
/// they take frameLock are safe from any thread; start(), stop() and the
/// destructor belong to the owner's thread, never to a frame callback.
class TESSARY_API Screen {
public:
    /// The widest Screen.
    static constexpr int32_t kMaxWidth = 8192;
    /// One band image holds at most this many bytes of 32-bit pixels.
    static constexpr uint32_t kBandBytes = 32768;

    /// `dc` is borrowed: it must outlive the Screen (at least until stop() or
    /// the destructor has returned), and the Screen never releases it. Throws
    /// std::invalid_argument unless 1 <= width <= kMaxWidth and height >= 1,
    /// or for an empty worker count. `workerCount` is asked on the frame thread
    /// each time it starts. Created stopped.
    Screen(IDeviceContext& dc, int32_t width, int32_t height, WorkerCount workerCount = onePerProcessor());
    /// Stops the frame thread first. When the last reference goes on the frame
    /// thread itself (a callback that held it, or anything released there),
    /// the frame being drawn is finished before the destructor returns, so the
    /// device context is free to go then; the pass ends at once, no callback
    /// is called again, and the frame thread ends its workers and itself on
    /// its own, touching nothing of the Screen.
    virtual ~Screen();

    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    ///@{
    /// The size of the window area, in pixels.
    int32_t getWidth() const { return width_; }
    int32_t getHeight() const { return height_; }
    ///@}
    /// The registry of this Screen's sprites; use it under frameLock.
    std::shared_ptr<SpriteManager> getSpriteManager() const { return spriteManager_; }

    ///@{
    /// Creates a sprite, which the Screen's manager holds; the caller may keep
    /// the returned pointer to change it. A new sprite is in the manager's
    /// list but hidden, opacity 255, Normal: creating it makes nothing dirty.
    /// Both take frameLock, so they are safe while the frame thread runs and
    /// from a frame callback. An empty image raises std::invalid_argument.
    std::shared_ptr<ImageSprite> createImageSprite(int32_t id, int32_t x, int32_t y, int32_t zOrder,
                                                   std::shared_ptr<Image> image);
    std::shared_ptr<FillRectSprite> createFillRectSprite(int32_t id, const Rect& rect, int32_t zOrder,
                                                         const Color& color);
    ///@}

    /// Appends a callback after those already registered. Takes frameLock, so
    /// it may be called while the frame thread runs, also from a callback (the
    /// new one first runs in the next pass). An empty callback raises
    /// std::invalid_argument.
    void addFrameCallback(FrameCallback callback);

    /// The next pass redraws and presents the whole area. Takes frameLock.
    void invalidateAll();

    /// What the window shows where no visible sprite covers it, the colour
    /// composition starts from; opaque black until set. The colour's alpha is
    /// ignored: the background is opaque, so no presented pixel depends on
    /// what a band image held before. Takes frameLock and redraws the whole
    /// area in the next pass. Throws std::invalid_argument for a colour of
    /// unknown kind.
    void setBackground(const Color& color);
    ///@{
    /// How the dirty parts of each band are kept and redrawn from the next
    /// frame on (DamageMode): one bounding rectangle per band (Band, until
    /// set) or a few disjoint rectangles, each redrawn and presented on its
    /// own (Rectangles). What is dirty stays dirty. Takes frameLock. Throws
    /// std::invalid_argument for an unknown mode.
    void setDamageMode(DamageMode mode);
    DamageMode getDamageMode() const;
    ///@}

    /// Dirty rectangles that needed a fill with the background so far; one
    /// wholly covered by an opaque sprite needs none.
    uint64_t getBackgroundFillCount() const;

    /// At rest, with nothing dirty and no callback, the frame thread sleeps
    /// until invalidateAll, setBackground, addFrameCallback, stop or
    /// destruction. Sprites change only under frameLock, that is in frame
    /// callbacks or while stopped, so nothing else can make anything dirty.

    /// Copies `dirty` (window coordinates) from a 32-bit band image whose row 0
    /// is window row bandTop: window pixel (x, y) receives the band's pixel at
    /// row y - bandTop, column x, its fourth byte ignored. Only the part of
    /// `dirty` inside both the window and the band is copied. Takes
    /// presentLock, so presentations never overlap. Throws
    /// std::invalid_argument for a band image that is not 32 bits per pixel.
    void presentBand(IImage& bandImage, const Rect& dirty, int32_t bandTop);

    /// From a frame callback: completes the frame that this pass is drawing
    /// (the frame thread draws the bands no worker has taken yet) and returns
    /// once all of it has been presented, so that the window shows it. For
    /// callbacks that read the window, such as a recording; the frame thread
    /// then no longer prepares the next frame beside the workers in this
    /// pass. Anywhere else, or in a pass that composes nothing, it returns at
    /// once.
    void finishFrame();

    /// Starts the frame thread, stopping a running one first. Throws
    /// std::runtime_error when the system refuses the thread (the Screen then
    /// stays stopped) and std::logic_error when called from the frame thread.
    void start();
    /// Interrupts the frame thread and waits for it; it stops its workers
    /// before it ends, so no thread of this Screen runs afterwards. Returns at
    /// once when stopped. Throws std::logic_error when called from the frame thread.
    void stop();
    /// Started and not stopped since; for the thread that starts and stops it.
    bool isRunning() const { return frameThread_.isStarted(); }

    ///@{
    /// Passes of the frame loop, frames composed (passes that found something
    /// dirty) and pacing pauses taken, since construction. Any thread may ask.
    uint64_t getPassCount() const;
    uint64_t getComposedFrameCount() const;
    uint64_t getPauseCount() const;
    ///@}

private:
    static int32_t checkedWidth(int32_t width, int32_t height);
    void refuseFromFrameThread(const char* operation) const;

    // Declared in the order of construction; members are destroyed in reverse,
    // after the destructor has stopped the frame thread.
    const int32_t width_;
    const int32_t height_;
    std::shared_ptr<SpriteManager> spriteManager_;
    std::shared_ptr<SpriteDrawer> spriteDrawer_;
    // Shared with the running frame thread: it holds frameLock and the
    // callbacks, which the frame thread still uses when the Screen goes on it.
    std::shared_ptr<FrameLoop> frameLoop_;
    Thread frameThread_;
};

}  // namespace tessary
