#pragma once
// The frame currently handed out band by band: the drawer whose snapshot is
// drawn and the shared counter of the next band. Whoever takes a band draws
// it into its own band image and presents it at once.

#include <cstdint>
#include <memory>

#include <tessary/platform/CriticalSection.h>

namespace tessary {

class BandPresenter;
class IImage;
class Image;
class SpriteDrawer;

class FrameJob {
public:
    FrameJob(std::shared_ptr<SpriteDrawer> drawer, BandPresenter& presenter);
    FrameJob(const FrameJob&) = delete;
    FrameJob& operator=(const FrameJob&) = delete;

    // Starts handing out the bands of the drawer's current frame, from band 0.
    // Called by the frame thread after beginFrame, before anyone takes a band.
    void open();
    // Takes bands until none is left; draws each dirty one into `bandImage`
    // and presents it. An error leaves the band in hand unpresented and
    // the rest of the bands to the others.
    void drawBands(IImage& bandImage);
    bool hasBandsLeft();

    // A band image of the drawer's width and band height, for one drawing thread.
    std::shared_ptr<Image> makeBandImage() const;

private:
    const std::shared_ptr<SpriteDrawer> drawer_;
    BandPresenter& presenter_;
    // The next band index to hand out, taken under bandLock_.
    uint32_t nextBand_ = 0;
    uint32_t bandCount_ = 0;
    CriticalSection bandLock_;
};

}  // namespace tessary
