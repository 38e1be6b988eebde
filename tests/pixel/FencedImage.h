#pragma once
// An image fenced by an inaccessible page, before its first byte or after its
// last, so that a read or write past it faults at once.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <tessary/pixel/IImage.h>
#include <tessary/pixel/PixelFormat.h>

namespace tessary::test {

enum class Fence { After, Before };

// An IImage over mapped memory whose bytes are its rows and `gap` more bytes:
// after the rows, followed by a PROT_NONE page, or before them, right after one.
class FencedImage : public IImage {
public:
    FencedImage(int32_t width, int32_t height, PixelFormat format, Fence fence, std::size_t gap)
        : width_(width), height_(height), format_(format), pitch_(width * bytesPerPixel(format)) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t bytes = static_cast<std::size_t>(pitch_) * static_cast<std::size_t>(height) + gap;
        const std::size_t dataPages = (bytes + page - 1) / page;
        length_ = (dataPages + 1) * page;
        void* mapped = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::runtime_error("mmap failed");
        mapping_ = static_cast<uint8_t*>(mapped);
        uint8_t* const fencePage = fence == Fence::After ? mapping_ + dataPages * page : mapping_;
        if (mprotect(fencePage, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
        data_ = fence == Fence::After ? fencePage - bytes : fencePage + page + gap;
        for (std::size_t i = 0; i < bytes - gap; ++i) data_[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    ~FencedImage() override { munmap(mapping_, length_); }
    FencedImage(const FencedImage&) = delete;
    FencedImage& operator=(const FencedImage&) = delete;

    int32_t getWidth() const override { return width_; }
    int32_t getHeight() const override { return height_; }
    PixelFormat getFormat() const override { return format_; }
    int32_t getPitch() const override { return pitch_; }
    uint8_t* lock() override { return data_; }
    const uint8_t* lock() const override { return data_; }
    void unlock() override {}
    void unlock() const override {}

private:
    int32_t width_;
    int32_t height_;
    PixelFormat format_;
    int32_t pitch_;
    std::size_t length_ = 0;
    uint8_t* mapping_ = nullptr;
    uint8_t* data_ = nullptr;
};

}  // namespace tessary::test
