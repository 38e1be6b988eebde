#pragma once
// Copies composed bands to the window's device context, clipped to the
// window and the band, one presentation at a time.

#include <cstdint>

#include <tessary/pixel/Geometry.h>
#include <tessary/platform/CriticalSection.h>
#include <tessary/platform/IDeviceContext.h>

namespace tessary {

class IImage;

class BandPresenter {
public:
    // `dc` is borrowed and must outlive every presentation.
    BandPresenter(IDeviceContext& dc, int32_t width, int32_t height) : dc_(dc), width_(width), height_(height) {}
    BandPresenter(const BandPresenter&) = delete;
    BandPresenter& operator=(const BandPresenter&) = delete;

    // Copies the part of `dirty` (window coordinates) that lies inside the
    // window and inside the band whose row 0 is window row bandTop. Throws
    // std::invalid_argument for a band image that is not 32 bits per pixel.
    void present(IImage& bandImage, const Rect& dirty, int32_t bandTop);

private:
    IDeviceContext& dc_;
    const int32_t width_;
    const int32_t height_;
    CriticalSection presentLock_;
};

}  // namespace tessary
