#pragma once
// The frame currently handed out band by band: the drawer whose snapshot is
// drawn and the shared counter of the next band. Whoever takes a band draws
// it into its own band image and presents it at once.

#include <atomic>
#include <cstddef>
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

    // Starts handing out the bands of the drawer's current frame, from band 0,
    // to `drawingThreads` threads. Called by the frame thread after beginFrame,
    // before it lets anyone take a band (which orders these writes before
    // every take).
    void open(std::size_t drawingThreads);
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
    // Most bands one take hands out. A take moves the shared counter's cache
    // line to the taking processor; a small frame of a wide target has
    // hundreds of short bands, most of them clean.
    static constexpr uint32_t kMaxBandsPerTake = 8;
    // A thread takes a few at once where there are many bands for each
    // thread, so that the threads still end the frame together.
    static constexpr uint32_t kTakesPerThread = 16;

    // The one shared counter that hands out the bands.
    std::atomic<uint32_t> nextBand_{0};
    uint32_t bandCount_ = 0;
    uint32_t bandsPerTake_ = 1;
    // Written by the first thread to fail in a frame, read after they all left it.
    std::atomic<bool> failed_{false};
    std::exception_ptr failure_;
};

}  // namespace tessary
