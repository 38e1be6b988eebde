// Whether a program that keeps spawning and removing sprites gets its memory
// back: a running Screen (one render worker, an in-memory window) creates
// 1,000 image sprites in one pass and removes them in the next, a thousand
// times over, and the heap in use is read before the first batch and after
// the last, once the frames that followed have been composed.

#include <malloc.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include <tessary/pixel/Image.h>
#include <tessary/screen/Screen.h>
#include <tessary/sprite/ImageSprite.h>
#include "platform/MemoryDeviceContext.h"

using namespace tessary;

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kBatch = 1000;
constexpr int32_t kBatches = 1000;

double heapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

}  // namespace

int main() {
    MemoryDeviceContext dc(kWidth, kHeight, 0, MemoryDeviceContext::Recording::CountOnly);
    Screen screen(dc, kWidth, kHeight, fixedWorkers(1));
    const auto image = std::make_shared<Image>(8, 8, PixelFormat::Bgra32);
    std::mutex mutex;
    std::condition_variable done;
    int32_t batches = 0;
    double before = 0;
    double peak = 0;
    bool finished = false;
    uint64_t pass = 0;
    // Even passes create a batch, odd ones remove it; a few quiet passes
    // around them let the frames of the Screen settle before each reading.
    screen.addFrameCallback([&](Screen& calling) {
        ++pass;
        if (pass == 3) before = heapBytesInUse();
        if (pass < 4) return false;
        if (batches == kBatches) {
            if (pass % 2 == 0) {  // the frame after the last removal is composed
                std::lock_guard<std::mutex> lock(mutex);
                finished = true;
                done.notify_all();
                return true;
            }
            return false;
        }
        if (pass % 2 == 0) {
            for (int32_t i = 0; i < kBatch; ++i) {
                calling.createImageSprite(i, (i * 37) % kWidth, (i * 11) % kHeight, i % 5, image)->show();
            }
            peak = std::max(peak, heapBytesInUse());
        } else {
            for (int32_t i = 0; i < kBatch; ++i) calling.removeSprite(i);
            ++batches;
        }
        return false;
    });
    screen.invalidateAll();
    screen.start();
    {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return finished; });
    }
    screen.stop();
    const double after = heapBytesInUse();
    std::printf("%d sprites created and removed in batches of %d on a running Screen (%llu frames):\n",
                kBatch * kBatches, kBatch, static_cast<unsigned long long>(screen.getComposedFrameCount()));
    std::printf("  heap in use before: %.0f bytes, with one batch: %.0f bytes, after: %.0f bytes (%+.0f)\n", before,
                peak, after, after - before);
    return 0;
}
