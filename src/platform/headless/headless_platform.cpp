/*
 * Plays a script of input events against a clock that moves when the program waits or lets its
 * tones finish, so no real time passes. The script methods append to one queue; waitForInput moves
 * the clock or releases the head event, and takeInput then removes what is due and delivers it.
 * Tones are logged with virtual start times.
 */
#include "platform/headless/headless_platform.h"

#include <algorithm>

namespace talmiro {

KeyPress charKey(char c) {
    KeyPress key;
    key.charCode = static_cast<std::uint8_t>(c);
    return key;
}

KeyPress scanKey(std::uint8_t scanCode, std::uint8_t modifiers) {
    KeyPress key;
    key.scanCode = scanCode;
    key.modifiers = modifiers;
    return key;
}

// The virtual clock starts at an arbitrary, fixed point well away from zero.
HeadlessPlatform::HeadlessPlatform() : start_(Instant{} + std::chrono::hours(1)), now_(start_) {}

void HeadlessPlatform::type(std::string_view text, Due due) {
    for (char c : text) {
        press(charKey(c), due);
    }
}

void HeadlessPlatform::press(KeyPress key, Due due) {
    Event event;
    event.due = due;
    event.input.key = key;
    script_.push_back(event);
}

void HeadlessPlatform::pressScan(std::uint8_t scanCode, Due due, std::uint8_t modifiers) {
    press(scanKey(scanCode, modifiers), due);
}

// Events leave in the order they were added, not sorted by time: a press at 1 s queued behind one
// at 5 s waits for that one.
void HeadlessPlatform::pressAt(std::chrono::microseconds offset, KeyPress key) {
    Event event;
    event.due = Due::AtTime;
    event.time = start_ + offset;
    event.input.key = key;
    script_.push_back(event);
}

void HeadlessPlatform::typeAt(std::chrono::microseconds offset, std::string_view text) {
    for (char c : text) {
        pressAt(offset, charKey(c));
    }
}

void HeadlessPlatform::requestQuit(Due due) {
    Event event;
    event.due = due;
    event.input.quit = true;
    script_.push_back(event);
}

void HeadlessPlatform::quitAt(std::chrono::microseconds offset) {
    Event event;
    event.due = Due::AtTime;
    event.time = start_ + offset;
    event.input.quit = true;
    script_.push_back(event);
}

void HeadlessPlatform::present(const Screen& screen) {
    presented_ = screen;
}

// Looks at the head alone, so an event that is not due holds back those behind it.
bool HeadlessPlatform::headDue() const {
    if (script_.empty()) {
        return false;
    }
    const Event& head = script_.front();
    switch (head.due) {
        case Due::Now:
            return true;
        case Due::AtTime:
            return head.time <= now_;
        case Due::OnWait:
            return released_;
    }
    return false;
}

bool HeadlessPlatform::waitForInput(std::optional<Instant> deadline) {
    if (!deadline) {
        // Counted before the script is looked at, so a wait that input already due satisfies
        // counts too.
        ++blockingWaitCount_;
    }
    if (headDue()) {
        return true;
    }
    if (!script_.empty()) {
        const Event& head = script_.front();
        // With the clock at 1 s and the head due at 3 s, a deadline of 5 s moves the clock to 3 s
        // and reports input; a deadline of 2 s moves it to 2 s and reports none.
        if (head.due == Due::AtTime && (!deadline || head.time <= *deadline)) {
            now_ = std::max(now_, head.time);
            return true;
        }
        if (head.due == Due::OnWait && !deadline) {
            released_ = true;
            return true;
        }
    }
    if (!deadline) {
        throw ScriptExhausted(
            "the program waits for input, but the script has nothing more that is due:\n" +
            presented_.text());
    }
    now_ = std::max(now_, *deadline);
    return false;
}

void HeadlessPlatform::takeInput(InputSink& sink) {
    std::deque<InputEvent> due;
    while (headDue()) {
        if (script_.front().due == Due::OnWait) {
            // A release covers one OnWait event. After typing "AB" into the script, B stays queued
            // until another wait without a deadline.
            released_ = false;
        }
        due.push_back(script_.front().input);
        script_.pop_front();
    }
    deliverInput(due, sink);
}

void HeadlessPlatform::playTone(int tone_hz, int duration_ms) {
    // Tones queue up without moving the clock: two of 200 ms played at the same moment start 200
    // ms apart, and finishTones() then moves the clock to the end of the second.
    const Instant begin = std::max(now_, tonesEnd_);
    tones_.push_back(Tone{begin, tone_hz, duration_ms});
    tonesEnd_ = begin + std::chrono::milliseconds(duration_ms);
}

void HeadlessPlatform::finishTones() {
    now_ = std::max(now_, tonesEnd_);
}

}  // namespace talmiro
