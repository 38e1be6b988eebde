#include "screen/FrameGate.h"

#include <chrono>
#include <exception>
#include <thread>

#include "platform/SpinWait.h"

namespace tessary {

namespace {

// The frame thread, out of bands, polls this long for the workers still
// drawing their last band before it sleeps.
constexpr std::chrono::microseconds kFrameEndSpin{200};
// A sleeping frame thread looks at the workers this often even without a
// signal, so that a signal the system failed to deliver costs only time.
constexpr uint32_t kFrameEndCheckMs = 5;

}  // namespace

void FrameGate::open() {
    membership_.store(0, std::memory_order_release);
    // Sequentially consistent: a worker that announces its sleep and then
    // reads the generation, and the frame thread that raises it and then
    // reads the announcement, cannot both miss each other.
    generation_.fetch_add(1, std::memory_order_seq_cst);
}

bool FrameGate::enter() {
    uint32_t current = membership_.load(std::memory_order_acquire);
    while ((current & kClosed) == 0) {
        if (membership_.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel)) return true;
    }
    return false;
}

void FrameGate::leave() {
    if (membership_.fetch_sub(1, std::memory_order_acq_rel) != (kClosed | 1)) return;
    try {
        frameEnded_.set();
    } catch (const std::exception&) {
        // The frame thread looks again within kFrameEndCheckMs.
    }
}

void FrameGate::closeAndWait() {
    if (membership_.fetch_or(kClosed, std::memory_order_acq_rel) == 0) return;
    if (spinUntil([&] { return isEmpty(); }, kFrameEndSpin)) return;
    while (!isEmpty()) {
        try {
            // A signal left over from the last frame wakes this wait once;
            // it is then cleared, and the members looked at before the next.
            if (frameEnded_.wait(kFrameEndCheckMs) && !isEmpty()) frameEnded_.reset();
        } catch (const std::exception&) {
            std::this_thread::yield();
        }
    }
}

}  // namespace tessary
