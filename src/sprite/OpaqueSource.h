#pragma once
// An opaque Bgra32 image read as Bgrx32. A Normal blit at full opacity of
// it then copies rows instead of weighing every pixel by an alpha of 255,
// which gives the same colours; only the unused fourth byte of the target
// differs (the source's 255 instead of 0), and no kernel reads it.

#include <cstdint>
#include <stdexcept>
#include <typeinfo>

#include <tessary/pixel/IImage.h>
#include <tessary/pixel/Image.h>
#include <tessary/sprite/DrawCommand.h>

namespace tessary {

// Only our own Image knows whether its alphas are all 255. A type compare,
// cheaper than a cast on every sprite draw.
inline bool isOpaqueImage(const IImage& image) {
    return typeid(image) == typeid(Image) && static_cast<const Image&>(image).isOpaque();
}

class OpaqueSource final : public IImage {
public:
    explicit OpaqueSource(const IImage& image) : image_(image) {}

    int32_t getWidth() const override { return image_.getWidth(); }
    int32_t getHeight() const override { return image_.getHeight(); }
    PixelFormat getFormat() const override { return PixelFormat::Bgrx32; }
    int32_t getPitch() const override { return image_.getPitch(); }
    // A source only: the drawer never writes through it.
    uint8_t* lock() override { throw std::logic_error("OpaqueSource: read-only"); }
    const uint8_t* lock() const override { return image_.lock(); }
    void unlock() override {}
    void unlock() const override { image_.unlock(); }

    // Whether the blit command's source may be read through an OpaqueSource.
    static bool serves(const DrawCommand& command) {
        return command.blendMode == BlendMode::Normal && command.opacity == 255 &&
               command.image->getFormat() == PixelFormat::Bgra32 && isOpaqueImage(*command.image);
    }

private:
    const IImage& image_;
};

}  // namespace tessary
