#include <tessary/screen/Screen.h>

#include <algorithm>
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
    const uint32_t bandHeight = kBandBytes / (4u * static_cast<uint32_t>(width_));
    auto manager = std::make_shared<SpriteManager>();
    auto drawer = std::make_shared<SpriteDrawer>(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_),
                                                 bandHeight, std::weak_ptr<SpriteManager>(manager));
    drawer->setBackground(Color::rgb(0, 0, 0));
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

std::shared_ptr<ImageSprite> Screen::createImageSprite(int32_t id, int32_t x, int32_t y, int32_t zOrder,
                                                       std::shared_ptr<Image> image) {
    CriticalSectionGuard guard(frameLoop_->getFrameLock());
    auto sprite = std::make_shared<ImageSprite>(spriteManager_, spriteDrawer_, id, x, y, zOrder, std::move(image));
    spriteManager_->add(sprite);
    return sprite;
}

std::shared_ptr<FillRectSprite> Screen::createFillRectSprite(int32_t id, const Rect& rect, int32_t zOrder,
                                                             const Color& color) {
    CriticalSectionGuard guard(frameLoop_->getFrameLock());
    auto sprite = std::make_shared<FillRectSprite>(spriteManager_, spriteDrawer_, id, rect, zOrder, color);
    spriteManager_->add(sprite);
    return sprite;
}

void Screen::addFrameCallback(FrameCallback callback) {
    // An empty callback would fail every pass and starve the ones after it.
    if (!callback) throw std::invalid_argument("tessary::Screen::addFrameCallback: empty callback");
    frameLoop_->addCallback(std::move(callback));
}

void Screen::invalidateAll() {
    CriticalSectionGuard guard(frameLoop_->getFrameLock());
    spriteDrawer_->invalidate(Rect{0, 0, width_, height_});
    frameLoop_->wake();
}

void Screen::setBackground(const Color& color) {
    CriticalSectionGuard guard(frameLoop_->getFrameLock());
    spriteDrawer_->setBackground(color);
    spriteDrawer_->invalidate(Rect{0, 0, width_, height_});
    frameLoop_->wake();
}

void Screen::setDamageMode(DamageMode mode) {
    CriticalSectionGuard guard(frameLoop_->getFrameLock());
    spriteDrawer_->setDamageMode(mode);
}

DamageMode Screen::getDamageMode() const {
    CriticalSectionGuard guard(frameLoop_->getFrameLock());
    return spriteDrawer_->getDamageMode();
}

uint64_t Screen::getBackgroundFillCount() const { return spriteDrawer_->getBackgroundFillCount(); }

void Screen::presentBand(IImage& bandImage, const Rect& dirty, int32_t bandTop) {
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
    frameThread_.stop();
    frameThread_.start([loop = frameLoop_](ThreadNotifier& notifier) { loop->run(notifier); });
    if (!frameThread_.isStarted()) {
        throw std::runtime_error("tessary::Screen::start: the system refused to create the frame thread");
    }
}

void Screen::stop() {
    refuseFromFrameThread("stop");
    frameThread_.stop();
}

uint64_t Screen::getPassCount() const { return frameLoop_->getPassCount(); }

uint64_t Screen::getComposedFrameCount() const { return frameLoop_->getComposedFrameCount(); }

uint64_t Screen::getPauseCount() const { return frameLoop_->getPauseCount(); }

}  // namespace tessary
