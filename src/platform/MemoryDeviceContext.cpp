#include "platform/MemoryDeviceContext.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/ScopeExit.h"

namespace tessary {

namespace {

// The window keeps each presented pixel as it lies in the band, blue, green,
// red and a fourth byte, so that presenting is a plain copy of rows; the
// fourth byte, which the window does not show, is dropped when it is read.
uint32_t toWindowPixel(uint32_t stored) {
    uint8_t bytes[4];
    std::memcpy(bytes, &stored, sizeof bytes);
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16;
}

uint32_t toStoredPixel(uint32_t color) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8),
                              static_cast<uint8_t>(color >> 16), 0};
    uint32_t stored = 0;
    std::memcpy(&stored, bytes, sizeof stored);
    return stored;
}

}  // namespace

std::size_t MemoryDeviceContext::checkedPixelCount(int32_t width, int32_t height) {
    if (width < 1 || height < 1) {
        throw std::invalid_argument("tessary::MemoryDeviceContext: width and height must be at least 1");
    }
    const auto count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(uint32_t)) {
        throw std::length_error("tessary::MemoryDeviceContext: picture too large");
    }
    return static_cast<std::size_t>(count);
}

MemoryDeviceContext::MemoryDeviceContext(int32_t width, int32_t height, uint32_t background, Recording recording)
    : width_(width),
      height_(height),
      recording_(recording),
      pixels_(checkedPixelCount(width, height), toStoredPixel(background)) {}

void MemoryDeviceContext::PresentGate::enterPresent() {
    for (;;) {
        // Announce, then look: a reader sets its flag, then looks at the
        // count, so one of the two always sees the other.
        active_.fetch_add(1);
        if (!reading_.load()) return;
        active_.fetch_sub(1);
        while (reading_.load()) std::this_thread::yield();
    }
}

void MemoryDeviceContext::PresentGate::enterRead() {
    readers_.lock();
    reading_.store(true);
    while (active_.load() != 0) std::this_thread::yield();
}

void MemoryDeviceContext::PresentGate::leaveRead() {
    reading_.store(false);
    readers_.unlock();
}

void MemoryDeviceContext::present(const uint8_t* bandRows, int32_t bandPitch, const Rect& dirty, int32_t bandTop) {
    // Rectangles are never normalised: left > right reads as nothing to copy.
    const int32_t left = std::max(dirty.left, 0);
    const int32_t top = std::max(dirty.top, 0);
    const int32_t right = std::min(dirty.right, width_);
    const int32_t bottom = std::min(dirty.bottom, height_);
    const Rect clipped{left, top, right, bottom};
    const bool covers = coversPixels(clipped);

    if (covers) {
        gate_.enterPresent();
        const ScopeExit leave([this] { gate_.leavePresent(); });
        for (int32_t y = top; y < bottom; ++y) {
            const int64_t bandRow = int64_t{y} - bandTop;
            const uint8_t* source = bandRows + bandRow * bandPitch + int64_t{left} * 4;
            uint32_t* target = pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + left;
            std::memcpy(target, source, static_cast<std::size_t>(right - left) * 4);
        }
    }
    notePresentation(covers ? clipped : Rect{}, bandTop);
}

void MemoryDeviceContext::notePresentation(const Rect& written, int32_t bandTop) {
    if (recording_ == Recording::Everything) {
        std::lock_guard<std::mutex> lock(mutex_);
        presentations_.push_back(Presentation{written, bandTop});
    }
    // Counted before the waiters are looked at, and a waiter registers before
    // it reads the count: it either sees this presentation or is woken.
    presentationCount_.fetch_add(1);
    if (waiters_.load() != 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        presented_.notify_all();
    }
}

uint32_t MemoryDeviceContext::getPixel(int32_t x, int32_t y) const {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) {
        throw std::out_of_range("tessary::MemoryDeviceContext::getPixel: outside the picture");
    }
    gate_.enterRead();
    const ScopeExit leave([this] { gate_.leaveRead(); });
    return toWindowPixel(
        pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)]);
}

std::vector<uint32_t> MemoryDeviceContext::getPicture() const {
    std::vector<uint32_t> picture;
    {
        gate_.enterRead();
        const ScopeExit leave([this] { gate_.leaveRead(); });
        picture = pixels_;
    }
    for (uint32_t& pixel : picture) pixel = toWindowPixel(pixel);
    return picture;
}

std::size_t MemoryDeviceContext::getPresentationCount() const { return presentationCount_.load(); }

std::vector<MemoryDeviceContext::Presentation> MemoryDeviceContext::getPresentations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return presentations_;
}

void MemoryDeviceContext::clearPresentations() {
    std::lock_guard<std::mutex> lock(mutex_);
    presentations_.clear();
    presentationCount_.store(0);
}

bool MemoryDeviceContext::waitForPresentationCount(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    waiters_.fetch_add(1);
    const ScopeExit leave([this] { waiters_.fetch_sub(1); });
    return presented_.wait_for(lock, timeout, [&] { return presentationCount_.load() >= count; });
}

}  // namespace tessary
