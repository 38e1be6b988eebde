#include <tessary/sprite/ImageSprite.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tessary {

ImageSprite::ImageSprite(std::weak_ptr<SpriteManager> manager, std::weak_ptr<SpriteDrawer> drawer, int32_t id,
                         int32_t x, int32_t y, int32_t zOrder, std::shared_ptr<Image> image)
    : SpriteBase(std::move(manager), std::move(drawer), id, zOrder), x_(x), y_(y), image_(std::move(image)) {
    if (!image_) throw std::invalid_argument("ImageSprite: empty image reference");
}

ImageSprite::ImageSprite(std::weak_ptr<SpriteManager> manager, std::weak_ptr<SpriteDrawer> drawer, int32_t id,
                         int32_t x, int32_t y, int32_t zOrder, std::shared_ptr<Image> image, const Rect& sourceRect)
    : ImageSprite(std::move(manager), std::move(drawer), id, x, y, zOrder, std::move(image)) {
    wholeImage_ = false;
    sourceRect_ = sourceRect;
}

void ImageSprite::setPosition(int32_t x, int32_t y) {
    if (x_ == x && y_ == y) return;
    const Rect oldRect = getRect();
    x_ = x;
    y_ = y;
    changed(drawsSomething(), oldRect);
}

void ImageSprite::setImage(std::shared_ptr<Image> image) {
    if (!image) throw std::invalid_argument("ImageSprite::setImage: empty image reference");
    if (image == image_) return;
    // Before anything changes, so that a failure to keep it changes nothing.
    keepForOpenFrame(image_);
    const Rect oldRect = getRect();
    image_ = std::move(image);
    changed(drawsSomething(), oldRect);
}

void ImageSprite::setSourceRect(const Rect& sourceRect) {
    if (!wholeImage_ && sourceRect == sourceRect_) return;
    const Rect oldRect = getRect();
    const Rect oldSource = getSourceRect();
    wholeImage_ = false;
    sourceRect_ = sourceRect;
    // The same pixels from another rectangle that clips to the same part.
    if (getSourceRect() == oldSource) return;
    changed(drawsSomething(), oldRect);
}

Rect ImageSprite::getSourceRect() const {
    const int32_t width = image_->getWidth();
    const int32_t height = image_->getHeight();
    if (wholeImage_) return Rect{0, 0, width, height};
    const Rect clipped{std::max(sourceRect_.left, 0), std::max(sourceRect_.top, 0), std::min(sourceRect_.right, width),
                       std::min(sourceRect_.bottom, height)};
    return coversPixels(clipped) ? clipped : Rect{};
}

Rect ImageSprite::getRect() const {
    const Rect source = getSourceRect();
    return Rect{x_, y_, saturatingAdd(x_, source.right - source.left), saturatingAdd(y_, source.bottom - source.top)};
}

DrawCommand ImageSprite::getDrawCommand() const {
    DrawCommand command = makeDrawCommand(DrawKind::Blit);
    const Rect source = getSourceRect();
    command.sourceOrigin = Point{source.left, source.top};
    command.image = image_.get();
    return command;
}

}  // namespace tessary
