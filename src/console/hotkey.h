// The F10 hotkey's whole state, in one place: whether presses are captured, whether one was
// recorded since it was last taken, and where the run stands with the key. The console keeps
// it, because presses arrive there; the run reads and moves its state through the console and
// keeps no copy, so the key's capture and its meaning for the run cannot drift apart.
#pragma once

namespace talmiro {

// Off: not yet armed in this run (before the start-up sequence, or once a restart has begun);
// Armed: a recorded press fires at the next poll point; Fired: presses go on being captured and
// recorded, but act on nothing until a restart.
enum class HotkeyState { Off, Armed, Fired };

class Hotkey {
public:
    // From now on presses are withheld from the input and recorded; an earlier record is
    // dropped. Capture stays on for the console's life, across restarts.
    void capture() {
        capturing_ = true;
        pressed_ = false;
    }

    // A press arrives. True when it was captured (and recorded) rather than left to the input.
    bool press() {
        if (capturing_) {
            pressed_ = true;
        }
        return capturing_;
    }

    // Whether a press was recorded since the last take (several count as one); clears the
    // record.
    bool take() {
        const bool pressed = pressed_;
        pressed_ = false;
        return pressed;
    }

    HotkeyState state() const { return state_; }
    void setState(HotkeyState state) { state_ = state; }

private:
    bool capturing_ = false;
    bool pressed_ = false;
    HotkeyState state_ = HotkeyState::Off;
};

}  // namespace talmiro
