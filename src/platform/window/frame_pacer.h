// When the window draws. Drawing more than once per display frame shows nothing more, so a
// burst of changes is drawn at the frame rate, the last of them at the latest one frame later;
// a change made right after a wait for a key is drawn at once (it answers the key), and so is
// whatever waits when the program begins to wait for a key. Nothing is drawn before the
// program's first picture: the window's first frame is the program's.
#pragma once

#include <chrono>
#include <optional>

#include "console/platform.h"

namespace talmiro {

class FramePacer {
public:
    explicit FramePacer(Clock::duration frameInterval = std::chrono::milliseconds(16))
        : interval_(frameInterval) {}

    void setFrameInterval(Clock::duration interval) { interval_ = interval; }

    // The program presented a picture; `changed`: something in it differs from what the
    // window shows.
    void presented(bool changed);
    // The window's content was lost or must be laid out again (exposed, resized).
    void contentLost() { pending_ = true; }
    // A key ended a wait for a key: the next drawing answers it.
    void keyEndedAWait() { afterKeyWait_ = true; }

    // Whether to draw now.
    bool due(Instant now) const;
    // Whether anything waits to be drawn (the program is about to wait for a key: it is drawn).
    bool waiting() const { return pending_ && havePicture_; }
    // When a drawing held back falls due; none when nothing waits.
    std::optional<Instant> wakeAt() const;
    void drawn(Instant now);

private:
    Clock::duration interval_;
    bool havePicture_ = false;
    bool pending_ = false;
    bool afterKeyWait_ = false;
    Instant lastDrawn_{};
};

}  // namespace talmiro
