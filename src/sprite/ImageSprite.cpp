/*
 * A sprite that blits an image, or a clipped part of it, at (x_, y_), with an optional own
 * destination size, flip, filter and tint. getSourceRect clips the stored source rectangle to the
 * current image on every call. getDestinationWidth and getDestinationHeight, and through them
 * getRect, are derived from that source rectangle, so any setter that can move the area reads
 * getRect before it writes. Each setter reports through changed only when the drawn pixels can
 * differ. getDrawCommand packs all of this into a Blit command.
 */
#include <tessary/sprite/ImageSprite.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace tessary {

ImageSprite::ImageSprite(std::weak_ptr<SpriteManager> manager, std::weak_ptr<SpriteDrawer> drawer, int32_t id,
                         int32_t x, int32_t y, int32_t zOrder, std::shared_ptr<Image> image)
    : SpriteBase(std::move(manager), std::move(drawer), id, zOrder), x_(x), y_(y), image_(std::move(image)) {
    // getSourceRect dereferences image_ without a check, so a null image is rejected here, just as
    // in setImage.
    if (!image_) throw std::invalid_argument("ImageSprite: empty image reference");
}

ImageSprite::ImageSprite(std::weak_ptr<SpriteManager> manager, std::weak_ptr<SpriteDrawer> drawer, int32_t id,
                         int32_t x, int32_t y, int32_t zOrder, std::shared_ptr<Image> image, const Rect& sourceRect)
    : ImageSprite(std::move(manager), std::move(drawer), id, x, y, zOrder, std::move(image)) {
    // The delegated constructor already checked the image; this one switches to the given
    // rectangle, which is clipped only when read.
    wholeImage_ = false;
    sourceRect_ = sourceRect;
}

void ImageSprite::setPosition(int32_t x, int32_t y) {
    if (x_ == x && y_ == y) return;
    // getRect reads x_ and y_, so the old area must be taken before they change.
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
    // While the whole image is in use, an equal stored rectangle still proceeds, because the mode
    // itself switches.
    if (!wholeImage_ && sourceRect == sourceRect_) return;
    const Rect oldRect = getRect();
    // For example, a 100 x 80 image drawn whole and then given {-10, 0, 120, 80} clips to {0, 0,
    // 100, 80}, the same source, so nothing is reported although wholeImage_ becomes false.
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
    // A clip that covers no pixel, such as {150, 0, 200, 10} on a 100-wide image, which clips to
    // {150, 0, 100, 10}, becomes Rect{}.
    return coversPixels(clipped) ? clipped : Rect{};
}

void ImageSprite::setDestinationSize(int32_t width, int32_t height) {
    if (width < 1 || height < 1) {
        throw std::invalid_argument("ImageSprite::setDestinationSize: the size must be at least 1 x 1, got " +
                                    std::to_string(width) + " x " + std::to_string(height));
    }
    // A repeated own size is skipped only while an own size is set; the same numbers given after
    // clearDestinationSize still switch modes.
    if (ownSize_ && destinationWidth_ == width && destinationHeight_ == height) return;
    setSize(true, width, height);
}

void ImageSprite::clearDestinationSize() {
    if (ownSize_) setSize(false, 0, 0);
}

void ImageSprite::setSize(bool own, int32_t width, int32_t height) {
    const Rect oldRect = getRect();
    const int32_t oldWidth = getDestinationWidth();
    // Both getters depend on ownSize_ and the stored size, so they are read before either changes.
    const int32_t oldHeight = getDestinationHeight();
    ownSize_ = own;
    destinationWidth_ = width;
    destinationHeight_ = height;
    // The size set may be the one the source had.
    changed(drawsSomething() && (getDestinationWidth() != oldWidth || getDestinationHeight() != oldHeight), oldRect);
}

int32_t ImageSprite::getDestinationWidth() const {
    const Rect source = getSourceRect();
    if (!coversPixels(source)) return 0;
    // Without an own size, the source extent is used, so source {10, 20, 60, 40} gives width 50
    // and height 20.
    return ownSize_ ? destinationWidth_ : source.right - source.left;
}

int32_t ImageSprite::getDestinationHeight() const {
    const Rect source = getSourceRect();
    if (!coversPixels(source)) return 0;
    return ownSize_ ? destinationHeight_ : source.bottom - source.top;
}

void ImageSprite::setFlip(Flip flip) {
    if (static_cast<uint32_t>(flip) > static_cast<uint32_t>(Flip::Both)) {
        throw std::invalid_argument("ImageSprite::setFlip: unknown flip " + std::to_string(static_cast<int32_t>(flip)));
    }
    if (flip == flip_) return;
    flip_ = flip;
    changed(drawsSomething(), getRect());
}

void ImageSprite::setFilter(Filter filter) {
    if (static_cast<uint32_t>(filter) >= uint32_t{kFilterCount}) {
        throw std::invalid_argument("ImageSprite::setFilter: unknown filter " +
                                    std::to_string(static_cast<int32_t>(filter)));
    }
    if (filter == filter_) return;
    filter_ = filter;
    // The filter only matters for a scaled blit, so an unscaled sprite stores it without marking
    // anything.
    changed(drawsSomething() && isScaled(), getRect());
}

void ImageSprite::setTint(const Color& tint) {
    if (static_cast<uint32_t>(tint.kind) > static_cast<uint32_t>(ColorKind::Rgba)) {
        throw std::invalid_argument("ImageSprite::setTint: unknown colour kind " +
                                    std::to_string(static_cast<int32_t>(tint.kind)));
    }
    if (tint == tint_) return;
    // Another kind of the same colour, such as grey 255 for white, draws the same.
    const bool drawsTheSame =
        (tint.pack() & 0x00FFFFFFu) == (tint_.pack() & 0x00FFFFFFu) && tint.getAlpha() == tint_.getAlpha();
    tint_ = tint;
    changed(drawsSomething() && !drawsTheSame, getRect());
}

bool ImageSprite::isScaled() const {
    const Rect source = getSourceRect();
    // An own size equal to the source extent, for example 50 x 20 on source {10, 20, 60, 40},
    // counts as unscaled.
    return ownSize_ &&
           (destinationWidth_ != source.right - source.left || destinationHeight_ != source.bottom - source.top);
}

bool ImageSprite::isTransformed(const Rect& source) const {
    return coversPixels(source) && (flip_ != Flip::None || !isNeutralTint(tint_) || isScaled());
}

Rect ImageSprite::getRect() const {
    // With an empty source, both extents are 0, so the rectangle starts and ends at (x_, y_).
    return Rect{x_, y_, saturatingAdd(x_, getDestinationWidth()), saturatingAdd(y_, getDestinationHeight())};
}

DrawCommand ImageSprite::getDrawCommand() const {
    DrawCommand command = makeDrawCommand(DrawKind::Blit);
    const Rect source = getSourceRect();
    command.sourceOrigin = Point{source.left, source.top};
    // Only a raw pointer goes into the command; setImage hands the replaced image to
    // keepForOpenFrame before dropping it.
    command.image = image_.get();
    // Only then: a plain blit of the same pixels takes the blit's own way.
    if (isTransformed(source)) command.sourceRect = source;
    command.flip = flip_;
    command.filter = filter_;
    command.tint = tint_;
    return command;
}

}  // namespace tessary
