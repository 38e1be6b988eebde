#pragma once
// Who takes part in the frame being drawn. A render worker enters only while
// the frame is open; the frame thread closes it once no band is left and ends
// the frame when the last worker inside has left. Whether a worker was woken
// in time, or at all, never matters for the picture: the bands it does not
// take, the others do.

#include <atomic>
#include <cstdint>

#include <tessary/thread/Event.h>

namespace tessary {

class FrameGate {
public:
    FrameGate() = default;
    FrameGate(const FrameGate&) = delete;
    FrameGate& operator=(const FrameGate&) = delete;

    // The frame thread, once the job is ready: workers may enter, and those
    // waiting for a frame see a new generation.
    void open();
    uint32_t getGeneration() const { return generation_.load(std::memory_order_acquire); }

    // A worker: true if it entered an open frame, which then lasts until it
    // leaves. Everything the frame thread did before open() is seen after it.
    bool enter();
    // Everything the worker did inside is seen by the frame thread once
    // closeAndWait() returns.
    void leave();

    // The frame thread: no worker enters any more; returns once every worker
    // that entered has left.
    void closeAndWait();

private:
    static constexpr uint32_t kClosed = 0x80000000u;

    bool isEmpty() const { return membership_.load(std::memory_order_acquire) == kClosed; }

    std::atomic<uint32_t> generation_{0};
    // kClosed | the number of workers inside. Closed until the first frame.
    std::atomic<uint32_t> membership_{kClosed};
    // Set by the last worker to leave a closed frame: the frame thread may sleep on it.
    Event frameEnded_;
};

}  // namespace tessary
