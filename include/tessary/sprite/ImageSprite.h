#pragma once

#include <cstdint>
#include <memory>

#include <tessary/Export.h>
#include <tessary/pixel/Geometry.h>
#include <tessary/pixel/Image.h>
#include <tessary/sprite/SpriteBase.h>

namespace tessary {

/// A part of an Image placed at a position of the target, drawn with blit().
/// Created by Screen::createImageSprite(); it shares its Image with whoever
/// else holds it, and the Image's pixels must not be written while the
/// Screen runs.
///
/// The part drawn is the source rectangle, in image coordinates: the whole
/// image unless setSourceRect() names one, such as one frame of a sprite
/// sheet. Whatever of it lies outside the image is clipped away, and an empty
/// one draws nothing. The sprite rectangle is the clipped source rectangle's
/// size at (getX(), getY()), so it follows both the source rectangle and the
/// image.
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

    /// {x, y, x + source width, y + source height}; the far edges stop at
    /// INT32_MAX instead of wrapping.
    Rect getRect() const override;

private:
    int32_t x_;
    int32_t y_;
    std::shared_ptr<Image> image_;
    // The source rectangle as set, or the whole image, whatever its size.
    bool wholeImage_ = true;
    Rect sourceRect_;
};

}  // namespace tessary
