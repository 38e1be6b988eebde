#pragma once
// The composition surface of one window: it owns the sprites' manager and
// drawer, creates sprites, keeps the per-frame callbacks, runs the frame
// thread and copies composed bands to the window.

#include <cstdint>
#include <exception>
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
class ISprite;
class ImageSprite;
class Screen;
class SpriteDrawer;
class SpriteManager;

/// Called once per pass of the frame loop, on the frame thread, with frameLock
/// held: the place to move, show, hide and restyle sprites. Returning true
/// removes it after that call; returning false keeps it, to be called again in
/// the next pass, so a Screen with such a callback runs pass after pass (at the
/// frame-rate limit when one is set) and never rests: a callback that can tell
/// when it changed nothing is better written as a TimedFrameCallback. It may
/// hold a plain pointer to what it needs, as long as the owner stops the
/// Screen before that goes.
///
/// In a pass that composes a frame, the callbacks run while the render
/// workers draw that frame, which they take from the state it had when the
/// pass began: what a callback changes shows from the next frame on. The
/// pixels of an Image that a sprite shows must therefore not be written in a
/// callback (give the sprite its image before it is shown, or keep the image
/// unchanged while the Screen runs).
///
/// A callback that throws stays registered and is called again in the next
/// pass. Its failure is counted, kept and handed to the failure handler (see
/// Screen::getLastFailure()), and the pass goes on with the next callback, so
/// one failing callback never holds the others up.
using FrameCallback = std::function<bool(Screen&)>;

/// The time of one pass of the frame loop, for motion that does not depend
/// on the frame rate. Times are microseconds of getMicrosecondTime()'s
/// monotonic clock.
struct FrameInfo {
    /// When the pass began.
    uint64_t time = 0;
    /// Since the previous pass began; 0 in the first pass after start().
    uint64_t interval = 0;
};

/// What a TimedFrameCallback asks of the frame loop after its call.
enum class FrameResult {
    /// Call it again in the next pass: it is moving something.
    Continue,
    /// It changed nothing that needs another pass: as far as it is
    /// concerned the loop may rest until something else needs a pass (see
    /// Screen::requestFrame()). It is called in every pass the loop runs.
    Idle,
    /// Remove it after this call.
    Remove,
};

/// A frame callback that is told the time of its pass and says whether the
/// loop may rest. Everything said of FrameCallback holds for it too.
using TimedFrameCallback = std::function<FrameResult(Screen&, const FrameInfo&)>;

/// Receives every failure of the frame loop (see Screen::getLastFailure()), on
/// the frame thread with frameLock held. What it throws is ignored.
using FailureHandler = std::function<void(std::exception_ptr failure)>;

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
///
/// Pace: the frame loop rests, running no pass, while nothing is dirty, every
/// callback of the last pass was a TimedFrameCallback that returned
/// FrameResult::Idle (or there is none), no callback was added and no pass
/// was requested. It wakes when any of that changes: whoever releases
/// frameLock with the drawer dirty wakes it (invalidateAll(), setBackground(),
/// a sprite changed under the lock), and so do addFrameCallback(),
/// requestFrame(), the time given to requestFrameAt(), stop() and the
/// destructor. While it runs, setFrameRateLimit() spaces its passes.
///
/// Pictures: a frame redraws only its dirty rectangles, and where translucent
/// layers cover one, its bytes may differ from a full redraw of the same state
/// (invalidateAll()) by up to 1 per channel for each translucent layer: the
/// kernels blend the pixels at the edges of a clipped run exactly and those
/// between them with a faster split arithmetic, and where a run is clipped
/// follows how the dirty area was cut. Opaque and fully transparent layers
/// give the same bytes either way. Screenshots of translucent scenes are
/// compared with that tolerance.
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
    /// As above, showing only the part `sourceRect` of the image (one frame
    /// of a sprite sheet): see ImageSprite::setSourceRect().
    std::shared_ptr<ImageSprite> createImageSprite(int32_t id, int32_t x, int32_t y, int32_t zOrder,
                                                   std::shared_ptr<Image> image, const Rect& sourceRect);

    /// Takes the sprite with this id (the first the manager finds) off the
    /// Screen: the area it covered is recomposed in the next frame, the id
    /// may be used again, and the Screen lets go of the sprite once a frame
    /// being drawn no longer needs it. A pointer the caller still holds stays
    /// valid but belongs to no Screen any more: its setters change only the
    /// sprite itself, which nothing draws. Returns false, changing nothing,
    /// when no sprite has the id. Takes frameLock, so it is safe while the
    /// frame thread runs and from a frame callback, also while the workers
    /// draw.
    bool removeSprite(int32_t id);

    /// The topmost sprite whose pixel at `point` (window coordinates) the next
    /// frame shows: visible, with an opacity above 0, and there a fill or an
    /// image pixel whose alpha is not 0 (images without alpha cover every
    /// pixel of their rectangle); for a scaled, flipped or tinted image, the
    /// sample drawn there, with the tint's alpha. Empty for none, and for a
    /// point outside the window. Looks at the sprites near the point, not at every sprite, as
    /// long as none was created, removed or given another z-order since the
    /// last frame. Takes frameLock, so it is safe where the setters are.
    std::shared_ptr<ISprite> findSpriteAt(const Point& point) const;

    ///@{
    /// Appends a callback after those already registered. Takes frameLock, so
    /// it may be called while the frame thread runs, also from a callback (the
    /// new one first runs in the next pass, and a resting loop wakes for it).
    /// An empty callback raises std::invalid_argument.
    void addFrameCallback(FrameCallback callback);
    void addFrameCallback(TimedFrameCallback callback);
    ///@}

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

    /// Asks for a pass even if nothing needs one: a resting loop wakes, and a
    /// call from a callback makes the loop run one more pass after the
    /// current one. Takes frameLock.
    void requestFrame();
    /// Asks for a pass once getMicrosecondTime() reaches `time`: a loop that
    /// would rest longer wakes then (a callback that blinks a cursor returns
    /// FrameResult::Idle after asking for its next pass this way). The
    /// earliest time asked for counts; a pass that begins at it or later
    /// serves it. Takes frameLock.
    void requestFrameAt(uint64_t time);

    /// Spaces the passes of the frame loop so that no more than
    /// framesPerSecond of them begin per second: the frame thread sleeps
    /// between them (interruptibly, stop() does not wait for the sleep) instead
    /// of running the next at once. Counted from slot to slot, so a pass that
    /// begins a little late does not lower the rate. 0, the default, is no
    /// limit: a pass follows the previous one at once, with a 1 ms pause after
    /// any pass that ends more than 20 ms after the last pause. Any thread; a
    /// sleeping loop takes the new limit at once. Throws std::invalid_argument
    /// for a negative, infinite or NaN rate.
    void setFrameRateLimit(double framesPerSecond);
    /// The limit set, 0 for none.
    double getFrameRateLimit() const;

    ///@{
    /// Failures of the frame loop: a frame that could not be drawn or
    /// presented whole (present() threw, memory ran out, a render worker
    /// failed), a callback that threw, a render worker that could not be
    /// started, a failure to start the frame thread. Each counts once (a frame
    /// with the first error that arose in it), is kept as the last failure and
    /// goes to the failure handler. The loop goes on: a frame that failed
    /// leaves its dirty rectangles to the next pass, which draws them again,
    /// so that nothing is lost once the cause is gone. Any thread may ask.
    ///
    /// The failure is kept as thrown when it derives from std::exception, so
    /// whatever the exception object holds stays alive until a later failure
    /// replaces it; anything else is kept as a std::runtime_error that says
    /// so, and the object thrown is released at once (it may hold the
    /// Screen's last reference).
    uint64_t getFailureCount() const;
    std::exception_ptr getLastFailure() const;
    ///@}
    /// Receives each failure from now on (an empty handler: none). Takes frameLock.
    void setFailureHandler(FailureHandler handler);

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

    /// Starts the frame thread, stopping a running one first, and returns once
    /// it runs with its render workers. Throws std::runtime_error when the
    /// system refuses the thread, and what the frame thread met when it could
    /// not set itself up (such as a Win32Exception when the system has no
    /// event left for its workers; counted as a failure too); the Screen then
    /// stays stopped. A render worker thread the system refuses only leaves
    /// its bands to the others, and counts as a failure. Throws
    /// std::logic_error when called from the frame thread.
    void start();
    /// Interrupts the frame thread and waits for it; it stops its workers
    /// before it ends, so no thread of this Screen runs afterwards. Returns at
    /// once when stopped. Throws std::logic_error when called from the frame thread.
    void stop();
    /// Started and not stopped since, and the frame thread still loops; for
    /// the thread that starts and stops it.
    bool isRunning() const;

    ///@{
    /// Passes of the frame loop, frames composed (passes that found something
    /// dirty), frames shown whole (composed frames every band of which was
    /// presented without failure) and pacing pauses taken (without a limit the
    /// 1 ms pauses, under one each sleep before a pass), since construction.
    /// Any thread may ask.
    uint64_t getPassCount() const;
    uint64_t getComposedFrameCount() const;
    uint64_t getShownFrameCount() const;
    uint64_t getPauseCount() const;
    ///@}

private:
    static int32_t checkedWidth(int32_t width, int32_t height);
    void refuseFromFrameThread(const char* operation) const;
    void stopFrameThread();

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
