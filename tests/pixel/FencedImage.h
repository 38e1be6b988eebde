#pragma once
// An image followed by an inaccessible page, so that a read or write past
// its last byte faults at once.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <tessary/pixel/IImage.h>
#include <tessary/pixel/Image.h>
#include <tessary/pixel/PixelFormat.h>

namespace tessary::test {

// An IImage over mapped memory: rows, then exactly `slack` bytes, then a
// PROT_NONE page.
class FencedImage : public IImage {
public:
    FencedImage(int32_t width, int32_t height, PixelFormat format, std::size_t slack = Image::kSlackBytes)
        : width_(width), height_(height), format_(format), pitch_(width * bytesPerPixel(format)) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t bytes = static_cast<std::size_t>(pitch_) * static_cast<std::size_t>(height) + slack;
        const std::size_t dataPages = (bytes + page - 1) / page;
        length_ = (dataPages + 1) * page;
        void* mapped = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::runtime_error("mmap failed");
        mapping_ = static_cast<uint8_t*>(mapped);
        if (mprotect(mapping_ + dataPages * page, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
        data_ = mapping_ + dataPages * page - bytes;
        for (std::size_t i = 0; i < bytes; ++i) data_[i] = static_cast<uint8_t>(i * 37 + 11);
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
