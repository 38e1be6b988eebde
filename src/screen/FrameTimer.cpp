#include "screen/FrameTimer.h"

#include <limits>

namespace tessary {

namespace {

uint64_t addSaturated(uint64_t a, uint64_t b) {
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

}  // namespace

FrameInfo FrameTimer::beginPass(uint64_t now) {
    FrameInfo info;
    info.time = now;
    info.interval = started_ && now > lastTime_ ? now - lastTime_ : 0;
    const uint64_t period = getPeriod();
    const uint64_t due = addSaturated(slot_, period);
    // A pass on time, or late by less than a period, keeps its slot: waits
    // end a little late, and the rate still holds on average. Further behind
    // (a slow pass, a rest) the slots start again from now instead of
    // crowding passes together to catch up.
    const bool keepsSlot = started_ && period != 0 && now >= due && now - due < period;
    slot_ = keepsSlot ? due : now;
    lastTime_ = now;
    started_ = true;
    return info;
}

uint64_t FrameTimer::getNextPassTime() const {
    const uint64_t period = getPeriod();
    if (!started_ || period == 0) return 0;
    return addSaturated(slot_, period);
}

}  // namespace tessary
