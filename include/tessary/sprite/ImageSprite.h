#pragma once

#include <cstdint>
#include <memory>

#include <tessary/Export.h>
#include <tessary/pixel/Color.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/Image.h>
#include <tessary/pixel/TransformedBlit.h>
#include <tessary/sprite/SpriteBase.h>

namespace tessary {

/// A part of an Image placed at a position of the target, drawn with blit(),
/// or with blitTransformed() when it is scaled, flipped or tinted.
/// Created by Screen::createImageSprite(); it shares its Image with whoever
/// else holds it, and the Image's pixels must not be written while the
/// Screen runs.
///
/// The part drawn is the source rectangle, in image coordinates: the whole
/// image unless setSourceRect() names one, such as one frame of a sprite
/// sheet. Whatever of it lies outside the image is clipped away, and an empty
/// one draws nothing. The sprite rectangle is the destination size at
/// (getX(), getY()): the clipped source rectangle's own size, so that it
/// follows both the source rectangle and the image, unless
/// setDestinationSize() names another, to which the source is then scaled.
///
/// The setters of this class mark what they change for the next frame as
/// SpriteBase's do: the old and the new sprite rectangle while the sprite
/// shows, and nothing when the picture stays the same.
class TESSARY_API ImageSprite : public SpriteBase {
public:
    /// Created hidden, Normal, opacity 255, showing the whole image. Throws
    /// std::invalid_argument for an empty image reference.
    ImageSprite(std::weak_ptr<SpriteManager> manager, std::weak_ptr<SpriteDrawer> drawer, int32_t id, int32_t x,
                int32_t y, int32_t zOrder, std::shared_ptr<Image> image);
    /// The same, showing the part `sourceRect` of the image.
    ImageSprite(std::weak_ptr<SpriteManager> manager, std::weak_ptr<SpriteDrawer> drawer, int32_t id, int32_t x,
                int32_t y, int32_t zOrder, std::shared_ptr<Image> image, const Rect& sourceRect);

    void setPosition(int32_t x, int32_t y) override;
    int32_t getX() const override { return x_; }
    int32_t getY() const override { return y_; }

    DrawCommand getDrawCommand() const override;

    /// The image given at creation or by setImage().
    const std::shared_ptr<Image>& getImage() const { return image_; }
    /// Shows another image (an animation's next frame), through the same
    /// source rectangle; marks the old and the new area when the sprite is
    /// visible with an opacity above 0. A frame being drawn keeps the old
    /// image until it is done. Throws std::invalid_argument for an empty
    /// reference, changing nothing.
    void setImage(std::shared_ptr<Image> image);

    /// Shows the part `sourceRect` of the image (see above); marks the old and
    /// the new area when the sprite is visible with an opacity above 0.
    void setSourceRect(const Rect& sourceRect);
    /// The part of the image drawn: the source rectangle clipped to the
    /// image, {0, 0, 0, 0} when nothing of it is left.
    Rect getSourceRect() const;

    /// Draws the source rectangle scaled to `width` × `height` pixels, for
    /// any source rectangle and image from now on. Throws
    /// std::invalid_argument, changing nothing, for a size below 1.
    void setDestinationSize(int32_t width, int32_t height);
    /// Draws the source rectangle at its own size again, the default.
    void clearDestinationSize();
    /// Whether setDestinationSize() named the size drawn.
    bool hasDestinationSize() const { return ownSize_; }
    ///@{
    /// The size drawn: the one set by setDestinationSize(), or else the
    /// clipped source rectangle's; 0 while nothing of the source rectangle
    /// is left to draw.
    int32_t getDestinationWidth() const;
    int32_t getDestinationHeight() const;
    ///@}

    /// Mirrors the picture; Flip::None, the default, shows it as the source
    /// lies. Throws std::invalid_argument, changing nothing, for a code
    /// outside Flip.
    void setFlip(Flip flip);
    /// The flip last set.
    Flip getFlip() const { return flip_; }

    /// How a scaled picture is sampled; Filter::Nearest by default. A
    /// picture at its source's own size is the same under every filter.
    /// Throws std::invalid_argument, changing nothing, for a code outside
    /// Filter.
    void setFilter(Filter filter);
    /// The filter last set.
    Filter getFilter() const { return filter_; }

    /// Multiplies each drawn pixel's colour and alpha by the tint's (see
    /// blitTransformed()); white, the default, changes nothing, and a tint
    /// whose alpha is 0 hides the sprite (it is then never found at a
    /// point either). Throws std::invalid_argument, changing nothing, for
    /// a colour of an unknown kind.
    void setTint(const Color& tint);
    /// The tint last set.
    const Color& getTint() const { return tint_; }

    /// {x, y, x + destination width, y + destination height}: empty while
    /// the clipped source rectangle is. The far edges stop at INT32_MAX
    /// instead of wrapping; a scaled, flipped or tinted sprite is then
    /// drawn into what is left of the rectangle.
    Rect getRect() const override;

private:
    // Whether the source rectangle is drawn other than with a plain blit.
    bool isTransformed(const Rect& source) const;
    // Whether the picture depends on the filter: scaled in some direction.
    bool isScaled() const;
    // The destination size as given (own) or the source's, marking what
    // that changes.
    void setSize(bool own, int32_t width, int32_t height);
    int32_t x_;
    int32_t y_;
    std::shared_ptr<Image> image_;
    // The source rectangle as set, or the whole image, whatever its size.
    bool wholeImage_ = true;
    Rect sourceRect_;
    // The destination size as set, when ownSize_.
    bool ownSize_ = false;
    int32_t destinationWidth_ = 0;
    int32_t destinationHeight_ = 0;
    Flip flip_ = Flip::None;
    Filter filter_ = Filter::Nearest;
    Color tint_ = Color::gray(255);
};

}  // namespace tessary
