#pragma once
// Copies composed bands to the window's device context, clipped to the
// window and the band. Presentations of one frame's bands run side by side
// where the device context allows it; otherwise, and for every other
// presentation, one at a time.

#include <cstdint>
#include <shared_mutex>

#include <tessary/pixel/Geometry.h>
#include <tessary/platform/CriticalSection.h>
#include <tessary/platform/IDeviceContext.h>

namespace tessary {

class IImage;

class BandPresenter {
public:
    // `dc` is borrowed and must outlive every presentation.
    BandPresenter(IDeviceContext& dc, int32_t width, int32_t height);
    BandPresenter(const BandPresenter&) = delete;
    BandPresenter& operator=(const BandPresenter&) = delete;

    // Copies the part of `dirty` (window coordinates) that lies inside the
    // window and inside the band whose row 0 is window row bandTop, while no
    // other presentation runs. Throws std::invalid_argument for a band image
    // that is not 32 bits per pixel.
    void present(IImage& bandImage, const Rect& dirty, int32_t bandTop);
    // The same for `count` disjoint rectangles of one band of the frame being
    // drawn, in one go: the bands of one frame share no row, so where the
    // device context allows it they are presented side by side.
    void presentFrameBand(IImage& bandImage, const Rect* dirty, uint32_t count, int32_t bandTop);
    // Every band of the frame has been presented: tells the device context,
    // while no presentation runs.
    void completeFrame();

private:
    enum class Sharing { Alone, BesideFrameBands };

    void copy(IImage& bandImage, const Rect* dirty, uint32_t count, int32_t bandTop, Sharing sharing);

    IDeviceContext& dc_;
    const int32_t width_;
    const int32_t height_;
    const bool concurrent_;
    // Serialises every presentation to a device context that needs it.
    CriticalSection presentLock_;
    // With a device context that takes disjoint rows at once: frame bands
    // share it, any other presentation holds it alone.
    std::shared_mutex rowsLock_;
};

}  // namespace tessary
