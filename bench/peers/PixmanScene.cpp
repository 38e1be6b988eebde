/*
 * Replays recorded frames with pixman into a window-sized x8r8g8b8 buffer that the object owns.
 * The constructor builds 256 alpha-only solid masks, one per opacity. prepare must then see every
 * frame: it caches a solid image per distinct colour and a premultiplied copy per distinct source
 * image. compose finds these with map::at, which throws for anything prepare missed, and issues
 * one composite per command and dirty area. getPicture returns a copy with the top byte cleared.
 */
#include "bench/peers/PixmanScene.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include <tessary/pixel/Geometry.h>
#include "bench/peers/PeerPixels.h"

namespace tessary::bench {

namespace {

// Scales 8 bits to pixman's 16: 255 * 257 = 65535 and 128 * 257 = 32896.
uint16_t widen(uint32_t channel) { return static_cast<uint16_t>(channel * 257); }

pixman_image_t* createSolid(uint32_t premultipliedArgb) {
    // The caller passes a premultiplied word, and the fields follow pixman_color_t's red, green,
    // blue, alpha order.
    const pixman_color_t color{widen(premultipliedArgb >> 16 & 0xFF), widen(premultipliedArgb >> 8 & 0xFF),
                               widen(premultipliedArgb & 0xFF), widen(premultipliedArgb >> 24)};
    pixman_image_t* image = pixman_image_create_solid_fill(&color);
    if (image == nullptr) throw std::bad_alloc();
    return image;
}

pixman_op_t operatorFor(BlendMode mode) {
    switch (mode) {
        case BlendMode::Normal: return PIXMAN_OP_OVER;
        case BlendMode::Add: return PIXMAN_OP_ADD;
        // Any other mode throws here, during compose rather than prepare.
        default: throw std::invalid_argument("PixmanScene: the demo uses only the Normal and Add modes");
    }
}

}  // namespace

// pixman draws straight into picture_, so it starts black and must not be resized while target_
// exists.
PixmanScene::PixmanScene(int32_t width, int32_t height) : picture_(std::size_t(width) * std::size_t(height), 0) {
    target_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, picture_.data(), width * 4);
    if (target_ == nullptr) throw std::bad_alloc();
    // Each mask holds only alpha: opacity 128 scales the source by 128/255. compose skips opacity
    // 0 and uses no mask for 255.
    for (uint32_t opacity = 0; opacity < 256; ++opacity) masks_[opacity] = createSolid(opacity << 24);
}

PixmanScene::~PixmanScene() {
    // Only the pixman images are released here. The pixel vectors behind sources go with the
    // unique_ptrs afterwards.
    for (auto& entry : solids_) pixman_image_unref(entry.second);
    for (auto& entry : sources_) pixman_image_unref(entry.second->image);
    for (pixman_image_t* mask : masks_) pixman_image_unref(mask);
    pixman_image_unref(target_);
}

void PixmanScene::prepare(const std::vector<RecordedFrame>& frames) {
    for (const RecordedFrame& frame : frames) {
        for (const DrawCommand& command : frame.commands) {
            if (command.kind == DrawKind::Fill) {
                const uint32_t argb = toArgb(command.color);
                // The key is the straight ARGB word, and the image holds its premultiplied form.
                // Repeated colours share one image.
                if (solids_.count(argb) == 0) solids_[argb] = createSolid(toPremultipliedArgb(argb));
                continue;
            }
            // Images are keyed by address, so an image used across many frames is converted once.
            // A null image is not cached, and at would then throw for it during compose.
            if (command.image == nullptr || sources_.count(command.image) != 0) continue;
            auto source = std::make_unique<Source>();
            const IImage& image = *command.image;
            source->pixels = convertImage(image, AlphaLayout::Premultiplied);
            // pixman uses source->pixels without copying. The unique_ptr keeps that vector at one
            // address while the map grows.
            source->image = pixman_image_create_bits(PIXMAN_a8r8g8b8, image.getWidth(), image.getHeight(),
                                                     source->pixels.data(), image.getWidth() * 4);
            if (source->image == nullptr) throw std::bad_alloc();
            sources_[command.image] = std::move(source);
        }
    }
}

pixman_image_t* PixmanScene::getSolid(uint32_t argb) const { return solids_.at(argb); }

void PixmanScene::compose(const RecordedFrame& frame) {
    for (const DirtyArea& area : frame.areas) {
        for (const uint32_t index : area.commands) {
            const DrawCommand& command = frame.commands[index];
            const Rect& r = command.rect;
            // The clip is the overlap of the command and the area. Command 10..90 × 20..60 within
            // area 50..200 × 0..40 gives 50..90 × 20..40.
            const Rect clip{std::max(r.left, area.rect.left), std::max(r.top, area.rect.top),
                            std::min(r.right, area.rect.right), std::min(r.bottom, area.rect.bottom)};
            if (!coversPixels(clip) || command.opacity == 0) continue;
            // Full opacity passes no mask, so pixman composites unmasked.
            pixman_image_t* mask = command.opacity == 255 ? nullptr : masks_[command.opacity];
            pixman_image_t* source = nullptr;
            int32_t sourceX = 0;
            int32_t sourceY = 0;
            if (command.kind == DrawKind::Fill) {
                // A solid source is the same everywhere, so its offset stays 0,0.
                source = getSolid(toArgb(command.color));
            } else {
                source = sources_.at(command.image)->image;
                // The offset skips the part of the command that the clip cut off. In the example
                // above it is 50 - 10 + sourceOrigin.x = 40 + sourceOrigin.x.
                sourceX = clip.left - r.left + command.sourceOrigin.x;
                sourceY = clip.top - r.top + command.sourceOrigin.y;
            }
            pixman_image_composite32(operatorFor(command.blendMode), source, mask, target_, sourceX, sourceY, 0, 0,
                                     clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
        }
    }
}

std::vector<uint32_t> PixmanScene::getPicture() const {
    std::vector<uint32_t> picture(picture_);
    // The x8 byte has no meaning, so it is cleared so that pictures compare by colour alone.
    for (uint32_t& pixel : picture) pixel &= 0x00FFFFFFu;
    return picture;
}

}  // namespace tessary::bench
