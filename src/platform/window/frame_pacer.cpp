/*
 * Holds drawings to one per frame interval, except the first after a key wait.
 */
#include "platform/window/frame_pacer.h"

namespace talmiro {

void FramePacer::presented(bool changed) {
    havePicture_ = true;
    // An unchanged picture must not cancel an earlier change still undrawn.
    pending_ = pending_ || changed;
}

bool FramePacer::due(Instant now) const {
    return waiting() && (afterKeyWait_ || now - lastDrawn_ >= interval_);
}

std::optional<Instant> FramePacer::wakeAt() const {
    if (!waiting()) {
        return std::nullopt;
    }
    return lastDrawn_ + interval_;
}

void FramePacer::drawn(Instant now) {
    pending_ = false;
    afterKeyWait_ = false;
    lastDrawn_ = now;
}

}  // namespace talmiro
