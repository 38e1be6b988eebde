#pragma once
// The frame currently handed out band by band: the drawer whose snapshot is
// drawn and the shared counter of the next band. Whoever takes a band draws
// it into its own band image and presents it at once.

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>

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
    // Called by the frame thread after beginFrame, before it lets anyone take
    // a band (which orders these writes before every take).
    void open();
    // Hands out no band any more; bands already taken are still drawn and presented.
    void abandon();
    // Takes bands until none is left; draws each dirty one into `bandImage`
    // and presents it. False after an error: the band in hand is not
    // presented, the rest of the bands are left to the others, and the frame
    // has failed.
    bool drawBands(IImage& bandImage);
    // The first error of the open frame, from any drawing thread; none while
    // every band taken was drawn and presented. For the frame thread once no
    // one draws any more.
    std::exception_ptr getFailure() const { return failure_; }

    // A band image of the drawer's width and band height, for one drawing thread.
    std::shared_ptr<Image> makeBandImage() const;

private:
    const std::shared_ptr<SpriteDrawer> drawer_;
    BandPresenter& presenter_;
    // The one shared counter that hands out the bands.
    std::atomic<uint32_t> nextBand_{0};
    uint32_t bandCount_ = 0;
    // Written by the first thread to fail in a frame, read after they all left it.
    std::atomic<bool> failed_{false};
    std::exception_ptr failure_;
};

}  // namespace tessary
