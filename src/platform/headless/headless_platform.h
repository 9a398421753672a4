// A platform without a display, for tests: scripted key presses, a virtual clock (a pause takes
// no real time while its counts stay exact), the bell recorded, the screen readable as cells and
// pixels, and deadlock detection.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.h"
#include "console/screen.h"

namespace talmiro {

// The program waited for input with nothing left in the script. what() holds the screen.
struct ScriptExhausted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class HeadlessPlatform : public Platform {
public:
    // When a scripted event reaches the program.
    enum class Due {
        Now,     // waiting at once: the next poll or pump takes it
        AtTime,  // once the virtual clock reaches `time`
        OnWait,  // once the program blocks waiting for input with no deadline (a line input,
                 // the title screen); a pause does not release it
    };

    struct Event {
        Due due = Due::Now;
        Instant time{};
        InputEvent input;
    };

    struct Tone {
        Instant start;
        int tone_hz;
        int duration_ms;
    };

    HeadlessPlatform();

    // --- Script ---
    // Each character of `text` as a key press with that character code ("\r" is Enter, "\b"
    // Backspace, "\x1b" Esc).
    void type(std::string_view text, Due due = Due::OnWait);
    // A line typed at a prompt: the text, then Enter.
    void typeLine(std::string_view text) { type(std::string(text) + "\r", Due::OnWait); }
    void press(KeyPress key, Due due = Due::OnWait);
    // A key without a character (F10, arrows, ...), by PC scan code.
    void pressScan(std::uint8_t scanCode, Due due = Due::OnWait, std::uint8_t modifiers = 0);
    // A press due when the virtual clock reaches start() + offset.
    void pressAt(std::chrono::microseconds offset, KeyPress key);
    void typeAt(std::chrono::microseconds offset, std::string_view text);
    void requestQuit(Due due = Due::OnWait);
    void quitAt(std::chrono::microseconds offset);
    std::size_t scriptLeft() const { return script_.size(); }

    // --- Observations ---
    const Screen& lastPresented() const { return presented_; }
    const std::vector<Tone>& tones() const { return tones_; }
    // Every text given to speak, in order.
    const std::vector<std::string>& spoken() const { return spoken_; }
    bool closed() const { return closed_; }
    // Virtual time since the platform was made.
    std::chrono::microseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(now_ - start_);
    }
    // How often the program blocked until input came (a wait with no deadline).
    long long blockingWaitCount() const { return blockingWaitCount_; }

    // The date and time that localTime() reports.
    void setLocalTime(const LocalTime& time) { localTime_ = time; }

    // --- Platform ---
    void present(const Screen& screen) override;
    bool waitForInput(std::optional<Instant> deadline) override;
    void takeInput(InputSink& sink) override;
    void playTone(int tone_hz, int duration_ms) override;
    void finishTones() override;
    Instant now() override { return now_; }
    LocalTime localTime() override { return localTime_; }
    void close() override { closed_ = true; }
    void speak(std::string_view text) override { spoken_.emplace_back(text); }
    bool pictureGoesWithClose() const override { return pictureGoesWithClose_; }
    // Behave as a window does, whose picture goes when it is closed.
    void setPictureGoesWithClose(bool goes) { pictureGoesWithClose_ = goes; }
    bool showsStandardError() const override { return showsStandardError_; }
    void hotkeyWaitsForLineEnd() override { ++hotkeyWaitNotes_; }
    // How often the console said that F10 waits for a line's Return.
    long long hotkeyWaitNotes() const { return hotkeyWaitNotes_; }
    // Behave as a terminal does, which shows standard error in its picture.
    void setShowsStandardError(bool shows) { showsStandardError_ = shows; }

private:
    bool headDue() const;

    std::deque<Event> script_;
    Instant start_;
    Instant now_;
    bool released_ = false;  // the head OnWait event has been released by a blocking wait
    Screen presented_;
    std::vector<Tone> tones_;
    std::vector<std::string> spoken_;
    Instant tonesEnd_{};
    bool closed_ = false;
    bool pictureGoesWithClose_ = false;
    bool showsStandardError_ = false;
    long long hotkeyWaitNotes_ = 0;
    long long blockingWaitCount_ = 0;
    LocalTime localTime_{1996, 3, 15, 10, 5, 7, 20};
};

// Key presses as a keyboard gives them, for scripts.
KeyPress charKey(char c);
KeyPress scanKey(std::uint8_t scanCode, std::uint8_t modifiers = 0);

}  // namespace talmiro
