// Which commands a dirty rectangle's drawing may leave out: those wholly
// hidden under one that covers the rectangle opaquely, and the background
// under it. A table of scenes where the command on top hides what lies
// below or does not; each is drawn by the drawer and by drawing every
// command over the background, and the pictures must agree. And how an
// Image knows that it is opaque.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tessary/pixel/Fill.h>
#include <tessary/pixel/Image.h>
#include <tessary/sprite/FillRectSprite.h>
#include <tessary/sprite/ImageSprite.h>
#include <tessary/sprite/SpriteDrawer.h>
#include <tessary/sprite/SpriteManager.h>
#include "tests/sprite/SpriteTestSupport.h"

namespace tessary {
namespace {

// 40 rows in bands of 8 make five bands.
constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 40;
constexpr uint32_t kBandHeight = 8;
// The drawer fills with this colour, and the reference picture is filled with it before any
// command is drawn.
const Color kBackground = Color::rgb(30, 60, 90);

// An image of `format` whose every byte is `value` (so every alpha is too),
// with random bytes in its colour channels.
std::shared_ptr<Image> makeUniformAlphaImage(PixelFormat format, int32_t width, int32_t height, uint8_t alpha) {
    // Every channel byte comes from a fixed-seed generator, so each call with the same size and
    // format gives the same bytes. Then, for formats with alpha, the last byte of each pixel is
    // overwritten.
    auto image = std::make_shared<Image>(width, height, format);
    ImageWriteLock pixels(*image);
    const int32_t bytes = bytesPerPixel(format);
    uint32_t seed = 5;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels.pixels() + std::ptrdiff_t(y) * image->getPitch();
        for (int32_t i = 0; i < width * bytes; ++i) {
            seed = seed * 1103515245u + 12345u;
            row[i] = static_cast<uint8_t>(seed >> 16);
        }
        // Formats without alpha keep random bytes everywhere, so the alpha argument has no effect
        // on them. That is why they count as opaque even when alpha is 0.
        if (hasAlpha(format)) {
            for (int32_t x = 0; x < width; ++x) row[x * bytes + bytes - 1] = alpha;
        }
    }
    return image;
}

// Assumes, as makeUniformAlphaImage does, that alpha is the last byte of a pixel. The write goes
// through ImageWriteLock, which the opacity tests below rely on to make the image forget that it
// was opaque.
void setAlpha(Image& image, int32_t x, int32_t y, uint8_t alpha) {
    ImageWriteLock pixels(image);
    const int32_t bytes = bytesPerPixel(image.getFormat());
    pixels.pixels()[std::ptrdiff_t(y) * image.getPitch() + x * bytes + bytes - 1] = alpha;
}

// A drawer over a scene: translucent things below, the command under test
// (the candidate) in the middle, and whatever a case puts on top.
class OcclusionScene {
public:
    // Below the candidate lie a random image at (5, 3) on z 1 and a fill with alpha 120 over {20,
    // 10, 90, 38} on z 2. Both are translucent, so they cannot hide anything themselves.
    OcclusionScene() {
        drawer_->setBackground(kBackground);
        add(std::make_shared<ImageSprite>(manager_, drawer_, 1, 5, 3, 1, testing::makeRandomImage(60, 30, 3)));
        auto fill = std::make_shared<FillRectSprite>(manager_, drawer_, 2, Rect{20, 10, 90, 38}, 2,
                                                     Color::rgba(200, 10, 10, 120));
        add(fill);
    }

    // The sprite is shown before it is registered. The same pointer is returned so that a case can
    // still change it.
    template <class Sprite>
    std::shared_ptr<Sprite> add(std::shared_ptr<Sprite> sprite) {
        sprite->show();
        manager_->add(sprite);
        return sprite;
    }
    std::shared_ptr<SpriteManager> manager() const { return manager_; }
    std::shared_ptr<SpriteDrawer> drawer() const { return drawer_; }

    struct Result {
        bool same = true;
        std::string firstDifference;
        uint64_t draws = 0;          // by the drawer
        uint64_t reachingDraws = 0;  // commands reaching the dirty rectangles
    };

    // Draws a frame of `dirty` both ways and compares the dirty pixels' colours.
    Result compose(const Rect& dirty) {
        Result result;
        // The mark is made before beginFrame so that this frame takes it.
        drawer_->invalidate(dirty);
        // The drawer's draw count runs on across frames, so this frame's draws are the difference
        // between the counts before and after.
        const uint64_t drawsBefore = drawer_->getCommandDrawCount();
        drawer_->beginFrame();
        // The commands of the frame just opened, which the reference draws all of.
        const std::vector<DrawCommand> commands = drawer_->getCommands();
        // Both band images are band-sized Bgrx32, and each is filled with different junk bytes. A
        // pixel that either side leaves undrawn therefore shows up as a difference.
        Image band(kWidth, static_cast<int32_t>(kBandHeight), PixelFormat::Bgrx32);
        Image reference(kWidth, static_cast<int32_t>(kBandHeight), PixelFormat::Bgrx32);
        const std::size_t bytes = std::size_t(band.getPitch()) * kBandHeight;
        for (uint32_t b = 0; b < drawer_->getBandCount(); ++b) {
            const auto bandTop = static_cast<int32_t>(b * kBandHeight);
            std::memset(band.lock(), 0xA5, bytes);
            std::memset(reference.lock(), 0x5A, bytes);
            drawer_->drawBand(b, band);
            // In the Rectangles mode a band may hold several dirty rectangles, and each one is
            // compared on its own.
            for (uint32_t k = 0; k < drawer_->getBandDirtyRectCount(b); ++k) {
                const Rect r = drawer_->getBandDirtyRect(b, k);
                // The clip is r moved up by bandTop into the band's rows, and the point shifts
                // target coordinates the same way.
                const ClipContext context{Rect{r.left, r.top - bandTop, r.right, r.bottom - bandTop},
                                          Point{0, -bandTop}};
                fill(kBackground, &context, reference, BlendMode::Normal, r, 255);
                testing::drawEveryCommand(commands, r, bandTop, reference);
                // Each command whose rectangle shares a pixel with r adds one. This gives the
                // count a drawer would make if it left nothing out.
                for (const DrawCommand& command : commands) result.reachingDraws += shareAnyPixel(command.rect, r);
                // The scan stops at the first differing pixel, whose place is kept for the
                // message.
                for (int32_t y = r.top; y < r.bottom && result.same; ++y) {
                    for (int32_t x = r.left; x < r.right && result.same; ++x) {
                        // Four bytes per Bgrx32 pixel, with rows relative to the band's top.
                        const std::ptrdiff_t at = std::ptrdiff_t(y - bandTop) * band.getPitch() + x * 4;
                        // The fourth byte is never presented.
                        if (std::memcmp(band.lock() + at, reference.lock() + at, 3) != 0) {
                            result.same = false;
                            result.firstDifference = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                        }
                    }
                }
            }
        }
        drawer_->endFrame();
        result.draws = drawer_->getCommandDrawCount() - drawsBefore;
        return result;
    }

private:
    // manager_ is declared before drawer_, so it already exists when drawer_'s initializer passes
    // it on.
    std::shared_ptr<SpriteManager> manager_ = std::make_shared<SpriteManager>();
    std::shared_ptr<SpriteDrawer> drawer_ = std::make_shared<SpriteDrawer>(kWidth, kHeight, kBandHeight, manager_);
};

// The candidate covers {10, 4, 80, 36}; the dirty rectangle lies inside it.
constexpr Rect kCandidateArea{10, 4, 80, 36};
// kDirty spans rows 6 .. 30, so it reaches bands 0 to 3 of 8 rows each. Its columns 14 .. 70 lie
// inside the candidate's 10 .. 80.
constexpr Rect kDirty{14, 6, 70, 30};

// hides says whether the drawer must draw fewer commands than reach kDirty and skip the background
// fill.
struct OcclusionCase {
    const char* name;
    // Adds the candidate (z 3) and whatever lies on top of it.
    std::function<void(OcclusionScene&)> build;
    // How many commands below the candidate the drawer leaves out in each
    // band-sized piece of the dirty rectangle (0 when it hides nothing).
    bool hides;
};

// The id is 10 + z, and the image sits at the candidate area's top-left corner. An unscaled
// candidate-sized image therefore covers exactly kCandidateArea.
std::shared_ptr<ImageSprite> addImage(OcclusionScene& scene, std::shared_ptr<Image> image, int32_t z = 3) {
    return scene.add(std::make_shared<ImageSprite>(scene.manager(), scene.drawer(), 10 + z, kCandidateArea.left,
                                                   kCandidateArea.top, z, std::move(image)));
}

std::shared_ptr<FillRectSprite> addFill(OcclusionScene& scene, const Color& color, const Rect& rect = kCandidateArea,
                                        int32_t z = 3) {
    return scene.add(std::make_shared<FillRectSprite>(scene.manager(), scene.drawer(), 10 + z, rect, z, color));
}

// 70 × 32 pixels.
constexpr int32_t kCandidateWidth = kCandidateArea.right - kCandidateArea.left;
constexpr int32_t kCandidateHeight = kCandidateArea.bottom - kCandidateArea.top;

std::shared_ptr<Image> candidateImage(PixelFormat format, uint8_t alpha = 255) {
    return makeUniformAlphaImage(format, kCandidateWidth, kCandidateHeight, alpha);
}

// More translucent commands in the dirty rectangle than a walk keeps on its
// way, at z 2, below the candidate.
void addManyBelow(OcclusionScene& scene) {
    // The fills are 12 × 7 and start at columns 14 .. 53 and rows 6 .. 14, so they end by column
    // 65 and row 21, all inside kDirty. Their alpha runs from 40 to 139, so none of them is
    // opaque.
    for (int32_t k = 0; k < 100; ++k) {
        const Rect rect{kDirty.left + k % 40, kDirty.top + k % 9, kDirty.left + k % 40 + 12, kDirty.top + k % 9 + 7};
        addFill(scene, Color::rgba(uint8_t(k * 37), uint8_t(k * 11), 90, uint8_t(40 + k)), rect, 2);
    }
}

const OcclusionCase kCases[] = {
    {"OpaqueFill", [](OcclusionScene& s) { addFill(s, Color::rgb(1, 2, 3)); }, true},
    {"TranslucentFill", [](OcclusionScene& s) { addFill(s, Color::rgba(1, 2, 3, 254)); }, false},
    {"OpaqueFillAtOpacity254", [](OcclusionScene& s) { addFill(s, Color::rgb(1, 2, 3))->setOpacity(254); }, false},
    {"OpaqueFillAdded", [](OcclusionScene& s) { addFill(s, Color::rgb(1, 2, 3))->setBlendMode(BlendMode::Add); },
     false},
    {"OpaqueFillBesideThePart",
     [](OcclusionScene& s) {
         // Starting at column 15, the fill misses kDirty's column 14, so it does not cover the
         // whole dirty rectangle.
         addFill(s, Color::rgb(1, 2, 3), Rect{15, 4, 80, 36});
     },
     false},
    {"Bgrx32Image", [](OcclusionScene& s) { addImage(s, candidateImage(PixelFormat::Bgrx32)); }, true},
    {"Bgr24Image", [](OcclusionScene& s) { addImage(s, candidateImage(PixelFormat::Bgr24)); }, true},
    {"Gray8Image", [](OcclusionScene& s) { addImage(s, candidateImage(PixelFormat::Gray8)); }, true},
    {"Bgra32ImageAllOpaque", [](OcclusionScene& s) { addImage(s, candidateImage(PixelFormat::Bgra32)); }, true},
    {"GrayAlpha16ImageAllOpaque", [](OcclusionScene& s) { addImage(s, candidateImage(PixelFormat::GrayAlpha16)); },
     true},
    {"Bgra32ImageWithOneTransparentPixel",
     [](OcclusionScene& s) {
         auto image = candidateImage(PixelFormat::Bgra32);
         // Image pixel (40, 20) lies at target (50, 24), inside kDirty. One transparent pixel is
         // enough to make the image not opaque.
         setAlpha(*image, 40, 20, 0);
         addImage(s, image);
     },
     false},
    {"GrayAlpha16ImageWithOneAlmostOpaquePixel",
     [](OcclusionScene& s) {
         auto image = candidateImage(PixelFormat::GrayAlpha16);
         // Image pixel (5, 5) lies at target (15, 9), inside kDirty. A single alpha of 254 already
         // rules out the cover.
         setAlpha(*image, 5, 5, 254);
         addImage(s, image);
     },
     false},
    {"OpaqueImageAtOpacity254",
     [](OcclusionScene& s) { addImage(s, candidateImage(PixelFormat::Bgra32))->setOpacity(254); }, false},
    {"OpaqueImageUnderATranslucentOne",
     [](OcclusionScene& s) {
         addImage(s, candidateImage(PixelFormat::Bgrx32));
         // A translucent image on z 4 above the opaque one. The opaque image on z 3 still hides
         // what lies below it.
         addImage(s, testing::makeRandomImage(30, 30, 9), 4);
     },
     true},
    {"ManyCommandsUnderAnOpaqueImage",
     [](OcclusionScene& s) {
         addManyBelow(s);
         addImage(s, candidateImage(PixelFormat::Bgra32));
     },
     true},
    {"ManyCommandsUnderATranslucentFill",
     [](OcclusionScene& s) {
         addManyBelow(s);
         addFill(s, Color::rgba(1, 2, 3, 200));
     },
     false},
    {"ScaledOpaqueImageBilinear",
     [](OcclusionScene& s) {
         // Every alpha is 255, so stretching 13 × 7 to the candidate's 70 × 32 with bilinear
         // filtering still covers opaquely.
         const auto sprite = addImage(s, makeUniformAlphaImage(PixelFormat::Bgra32, 13, 7, 255));
         sprite->setDestinationSize(kCandidateWidth, kCandidateHeight);
         sprite->setFilter(Filter::Bilinear);
     },
     true},
    {"FlippedOpaqueImageTintedOpaquely",
     [](OcclusionScene& s) {
         const auto sprite = addImage(s, candidateImage(PixelFormat::GrayAlpha16));
         // Neither flipping nor an opaque tint makes the opaque image translucent.
         sprite->setFlip(Flip::Both);
         sprite->setTint(Color::rgb(255, 90, 0));
     },
     true},
    {"OpaqueFormatTintedTranslucently",
     [](OcclusionScene& s) { addImage(s, candidateImage(PixelFormat::Bgr24))->setTint(Color::rgba(9, 9, 9, 254)); },
     false},
    {"OpaqueImageScaledShortOfThePart",
     [](OcclusionScene& s) {
         // At width 50 the image covers columns 10 .. 60, short of kDirty's right edge at 70.
         addImage(s, candidateImage(PixelFormat::Bgrx32))->setDestinationSize(kCandidateWidth - 20, kCandidateHeight);
     },
     false},
    {"TwoOpaqueCoversTheTopOneWins",
     [](OcclusionScene& s) {
         addImage(s, candidateImage(PixelFormat::Bgr24));
         // An opaque grey fill on z 4 over the whole candidate area, above the opaque image.
         addFill(s, Color::gray(77), kCandidateArea, 4);
     },
     true},
};

class OcclusionTest : public ::testing::TestWithParam<OcclusionCase> {};

TEST_P(OcclusionTest, TheDrawerDrawsWhatEveryCommandDrawsAndLeavesOutOnlyHiddenOnes) {
    const OcclusionCase& c = GetParam();
    // Each case runs in both damage modes, each time with a fresh scene.
    for (const DamageMode mode : {DamageMode::Band, DamageMode::Rectangles}) {
        OcclusionScene scene;
        scene.drawer()->setDamageMode(mode);
        c.build(scene);
        // The first frame draws everything: the drawer takes its commands.
        scene.compose(Rect{0, 0, kWidth, kHeight});
        const uint64_t fillsBefore = scene.drawer()->getBackgroundFillCount();
        const OcclusionScene::Result result = scene.compose(kDirty);
        EXPECT_TRUE(result.same) << result.firstDifference;
        if (c.hides) {
            // With a cover, some reaching commands are left out and the background is not filled
            // again.
            EXPECT_LT(result.draws, result.reachingDraws);
            EXPECT_EQ(fillsBefore, scene.drawer()->getBackgroundFillCount()) << "no background under a cover";
        } else {
            // Without a cover, every reaching command is drawn and the background is filled at
            // least once more.
            EXPECT_EQ(result.draws, result.reachingDraws);
            EXPECT_LT(fillsBefore, scene.drawer()->getBackgroundFillCount());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, OcclusionTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OcclusionCase>& scene) {
                             return std::string(scene.param.name);
                         });

TEST(OcclusionTest, AnImageWrittenAfterItWasFoundOpaqueHidesNothingAnyMore) {
    OcclusionScene scene;
    auto image = candidateImage(PixelFormat::Bgra32);
    addImage(scene, image);
    scene.compose(Rect{0, 0, kWidth, kHeight});
    const OcclusionScene::Result opaque = scene.compose(kDirty);
    EXPECT_LT(opaque.draws, opaque.reachingDraws);
    // Image pixel (30, 10) lies at target (40, 14), inside kDirty. The next compose marks kDirty
    // again, so the changed pixel is both drawn and compared.
    setAlpha(*image, 30, 10, 3);
    const OcclusionScene::Result written = scene.compose(kDirty);
    EXPECT_TRUE(written.same) << written.firstDifference;
    EXPECT_EQ(written.draws, written.reachingDraws);
}

struct OpacityCase {
    PixelFormat format;
    uint8_t alpha;
    bool opaque;
};

TEST(ImageOpacityTest, AnImageIsOpaqueWhenItHasNoAlphaOrEveryAlphaIs255) {
    // The alpha-less formats are opaque whatever alpha is passed, because makeUniformAlphaImage
    // never writes an alpha byte for them.
    const OpacityCase cases[] = {
        {PixelFormat::Gray8, 0, true},        {PixelFormat::Bgr24, 0, true},     {PixelFormat::Bgrx32, 0, true},
        {PixelFormat::Bgra32, 255, true},     {PixelFormat::Bgra32, 254, false}, {PixelFormat::GrayAlpha16, 255, true},
        {PixelFormat::GrayAlpha16, 0, false},
    };
    for (const OpacityCase& c : cases) {
        const auto image = makeUniformAlphaImage(c.format, 13, 5, c.alpha);
        EXPECT_EQ(c.opaque, image->isOpaque()) << static_cast<int>(c.format) << " alpha " << int{c.alpha};
    }
    // An image with no pixels counts as opaque.
    EXPECT_TRUE(Image(0, 0, PixelFormat::Bgra32).isOpaque()) << "no pixel is translucent";
}

TEST(ImageOpacityTest, WritingThroughLockForgetsTheAnswerAndACopyAsksAgain) {
    const auto image = makeUniformAlphaImage(PixelFormat::Bgra32, 9, 7, 255);
    ASSERT_TRUE(image->isOpaque());
    // The last pixel of the last row: the whole image is looked at.
    setAlpha(*image, 8, 6, 0);
    EXPECT_FALSE(image->isOpaque());
    setAlpha(*image, 8, 6, 255);
    EXPECT_TRUE(image->isOpaque());
    // The copy is made while the image is opaque. The write at (0, 0) then goes through the
    // original, and the copy reports it.
    const Image copy(*image);
    setAlpha(*image, 0, 0, 1);
    EXPECT_FALSE(copy.isOpaque()) << "the copy shares the pixels";
}

}  // namespace
}  // namespace tessary
