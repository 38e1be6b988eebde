/*
 * Validates its arguments, then builds a SpriteManager and a SpriteDrawer whose band height comes
 * from the width, and hands the drawer to a shared FrameLoop that holds the frame thread's state.
 * Every change to sprites or to the drawer takes the loop's frame lock, so it never overlaps a
 * pass. Callbacks, pass requests, the rate limit, failures and counters go straight to the loop.
 * start() ends any earlier run, prepares the loop, starts the thread and waits for it to report
 * its setup. stop() and the destructor interrupt the thread, and neither start nor stop may be
 * called from the frame thread.
 */
#include <tessary/screen/Screen.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include <tessary/pixel/IImage.h>
#include <tessary/pixel/Image.h>
#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/ImageSprite.h>
#include <tessary/sprite/SpriteDrawer.h>
#include <tessary/sprite/SpriteManager.h>
#include "screen/FrameLoop.h"

namespace tessary {

// Checks the height too, because this runs in width_'s initializer, before the constructor body.
int32_t Screen::checkedWidth(int32_t width, int32_t height) {
    // Wider than kMaxWidth, a band of kBandBytes would hold less than one row.
    if (width < 1 || width > kMaxWidth) {
        throw std::invalid_argument("tessary::Screen::Screen: width must be between 1 and 8192");
    }
    if (height < 1) throw std::invalid_argument("tessary::Screen::Screen: height must be at least 1");
    return width;
}

Screen::Screen(IDeviceContext& dc, int32_t width, int32_t height, WorkerCount workerCount)
    : width_(checkedWidth(width, height)), height_(height) {
    if (!workerCount) throw std::invalid_argument("tessary::Screen::Screen: empty worker count");
    // Each row takes 4 bytes per pixel, so a band holds as many whole rows as fit in kBandBytes,
    // rounded down. Doubling the width roughly halves the band height.
    const uint32_t bandHeight = kBandBytes / (4u * static_cast<uint32_t>(width_));
    auto manager = std::make_shared<SpriteManager>();
    auto drawer = std::make_shared<SpriteDrawer>(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_),
                                                 bandHeight, std::weak_ptr<SpriteManager>(manager));
    drawer->setBackground(Color::rgb(0, 0, 0));
    // drawer is passed as an lvalue, so the loop gets its own reference and the move into
    // spriteDrawer_ below still has a drawer to move. If this throws, the manager and the drawer
    // are freed with the locals.
    frameLoop_ = std::make_shared<FrameLoop>(*this, drawer, dc, std::move(workerCount));
    spriteManager_ = std::move(manager);
    spriteDrawer_ = std::move(drawer);
}

Screen::~Screen() {
    // On the frame thread this only lets the thread go: it is in the middle
    // of a pass, which ends as soon as it sees the Screen gone.
    frameLoop_->forgetScreen();
    frameThread_.stop();
}

void Screen::stopFrameThread() {
    // A frame thread asleep until a time of its own is woken for the interrupt.
    if (frameThread_.isStarted()) frameLoop_->requestStop();
    frameThread_.stop();
}

std::shared_ptr<ImageSprite> Screen::createImageSprite(int32_t id, int32_t x, int32_t y, int32_t zOrder,
                                                       std::shared_ptr<Image> image) {
    // Added under the frame lock, so a new sprite first shows up between passes, never partway
    // through one.
    FrameLockGuard guard(frameLoop_->getFrameLock());
    auto sprite = std::make_shared<ImageSprite>(spriteManager_, spriteDrawer_, id, x, y, zOrder, std::move(image));
    spriteManager_->add(sprite);
    return sprite;
}

std::shared_ptr<ImageSprite> Screen::createImageSprite(int32_t id, int32_t x, int32_t y, int32_t zOrder,
                                                       std::shared_ptr<Image> image, const Rect& sourceRect) {
    FrameLockGuard guard(frameLoop_->getFrameLock());
    auto sprite =
        std::make_shared<ImageSprite>(spriteManager_, spriteDrawer_, id, x, y, zOrder, std::move(image), sourceRect);
    spriteManager_->add(sprite);
    return sprite;
}

bool Screen::removeSprite(int32_t id) {
    FrameLockGuard guard(frameLoop_->getFrameLock());
    std::shared_ptr<ISprite> sprite = spriteManager_->find(id);
    if (!sprite) return false;
    // First, as the one step that may fail: the frame the workers may be
    // drawing still points to the sprite's image.
    spriteDrawer_->keepForOpenFrame(sprite);
    spriteManager_->remove(id);
    // The area it covered is marked: releasing the frame lock wakes a loop at rest.
    spriteDrawer_->forgetSprite(*sprite);
    return true;
}

std::shared_ptr<ISprite> Screen::findSpriteAt(const Point& point) const {
    FrameLockGuard guard(frameLoop_->getFrameLock());
    // The lock is taken even in a const method, because passes change the drawer's sprite state
    // under it.
    return spriteDrawer_->findSpriteAt(point);
}

std::shared_ptr<FillRectSprite> Screen::createFillRectSprite(int32_t id, const Rect& rect, int32_t zOrder,
                                                             const Color& color) {
    FrameLockGuard guard(frameLoop_->getFrameLock());
    auto sprite = std::make_shared<FillRectSprite>(spriteManager_, spriteDrawer_, id, rect, zOrder, color);
    spriteManager_->add(sprite);
    return sprite;
}

void Screen::addFrameCallback(FrameCallback callback) {
    // An empty callback would fail every pass.
    if (!callback) throw std::invalid_argument("tessary::Screen::addFrameCallback: empty callback");
    frameLoop_->addCallback(std::move(callback));
}

void Screen::addFrameCallback(TimedFrameCallback callback) {
    if (!callback) throw std::invalid_argument("tessary::Screen::addFrameCallback: empty callback");
    frameLoop_->addCallback(std::move(callback));
}

// Both wake a resting loop when they release the frame lock: the drawer is dirty then.
void Screen::invalidateAll() {
    FrameLockGuard guard(frameLoop_->getFrameLock());
    spriteDrawer_->invalidate(Rect{0, 0, width_, height_});
}

void Screen::setBackground(const Color& color) {
    FrameLockGuard guard(frameLoop_->getFrameLock());
    spriteDrawer_->setBackground(color);
    // Changing the colour alone repaints nothing. The full-screen invalidate makes the drawer
    // dirty, so the next pass redraws everything.
    spriteDrawer_->invalidate(Rect{0, 0, width_, height_});
}

// The loop reads a time of 0 as a request for the next pass.
void Screen::requestFrame() { frameLoop_->requestPass(0); }

void Screen::requestFrameAt(uint64_t time) { frameLoop_->requestPass(time); }

void Screen::setFrameRateLimit(double framesPerSecond) {
    // This rejects NaN, infinities and negative rates. 0 is accepted and means no limit.
    if (!std::isfinite(framesPerSecond) || framesPerSecond < 0) {
        throw std::invalid_argument(
            "tessary::Screen::setFrameRateLimit: the rate must be a finite number of frames per second, 0 or more");
    }
    frameLoop_->setFrameRateLimit(framesPerSecond);
}

double Screen::getFrameRateLimit() const { return frameLoop_->getFrameRateLimit(); }

uint64_t Screen::getFailureCount() const { return frameLoop_->getFailureCount(); }

std::exception_ptr Screen::getLastFailure() const { return frameLoop_->getLastFailure(); }

void Screen::setFailureHandler(FailureHandler handler) { frameLoop_->setFailureHandler(std::move(handler)); }

void Screen::setDamageMode(DamageMode mode) {
    FrameLockGuard guard(frameLoop_->getFrameLock());
    spriteDrawer_->setDamageMode(mode);
}

DamageMode Screen::getDamageMode() const {
    FrameLockGuard guard(frameLoop_->getFrameLock());
    return spriteDrawer_->getDamageMode();
}

uint64_t Screen::getBackgroundFillCount() const { return spriteDrawer_->getBackgroundFillCount(); }

void Screen::presentBand(IImage& bandImage, const Rect& dirty, int32_t bandTop) {
    // Reached from every thread that draws bands. bandTop is band times band height, so band 3
    // with 16-row bands gives 48.
    frameLoop_->getPresenter().present(bandImage, dirty, bandTop);
}

void Screen::finishFrame() { frameLoop_->finishFrame(); }

void Screen::refuseFromFrameThread(const char* operation) const {
    // The frame thread would wait for itself.
    if (frameLoop_->isFrameThread()) {
        throw std::logic_error(std::string("tessary::Screen::") + operation + ": called from the frame thread");
    }
}

void Screen::start() {
    refuseFromFrameThread("start");
    // A second start first ends the previous run, so prepareRun never resets the loop under a
    // running thread.
    stopFrameThread();
    frameLoop_->prepareRun();
    // The lambda holds its own copy of frameLoop_, so the loop outlives a Screen that is destroyed
    // while its thread still runs.
    frameThread_.start([loop = frameLoop_](ThreadNotifier& notifier) { loop->run(notifier); });
    if (!frameThread_.isStarted()) {
        throw std::runtime_error("tessary::Screen::start: the system refused to create the frame thread");
    }
    // What the frame thread cannot set up without, it reports here, and ends.
    if (const std::exception_ptr failure = frameLoop_->waitUntilStarted()) {
        // The thread is stopped and joined before the failure is rethrown, so a run that failed to
        // set up does not linger.
        frameThread_.stop();
        std::rethrow_exception(failure);
    }
}

void Screen::stop() {
    refuseFromFrameThread("stop");
    stopFrameThread();
}

// Both parts are needed: the thread can be started while the loop has not yet been set up or has
// already ended.
bool Screen::isRunning() const { return frameThread_.isStarted() && frameLoop_->isLooping(); }

uint64_t Screen::getPassCount() const { return frameLoop_->getPassCount(); }

uint64_t Screen::getComposedFrameCount() const { return frameLoop_->getComposedFrameCount(); }

uint64_t Screen::getShownFrameCount() const { return frameLoop_->getShownFrameCount(); }

uint64_t Screen::getPauseCount() const { return frameLoop_->getPauseCount(); }

}  // namespace tessary
