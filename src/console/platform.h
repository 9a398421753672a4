// The narrow interface between the console and a display backend.
//
// The console (and every phase above it) is platform-free: it keeps the picture as plain data
// (Screen) and talks to the outside world only through this interface. A backend presents the
// screen, delivers key presses and quit requests, waits for input or a deadline, sounds the bell
// and tells the time. All calls happen on the program thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "console/pc_keyboard.h"
#include "console/screen.h"

namespace talmiro {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// The local date and time of day, to the hundredth of a second.
struct LocalTime {
    int year = 1980;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
    int hundredths = 0;  // 0..99
};

// Where a backend hands its input to the console.
class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void keyPressed(const KeyPress& key) = 0;
    // The user closed the window, or the process got SIGINT, SIGTERM or SIGHUP.
    virtual void quitRequested() = 0;
};

// The program's name on its title screen, its window and its page.
inline constexpr const char* kProgramTitle = "TALMIRO";

// One input event as a backend queues it: a key press, or the request to end the program.
struct InputEvent {
    bool quit = false;
    KeyPress key;

    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// Hands the queued events to the sink in order and empties the queue: how every backend's
// takeInput delivers.
void deliverInput(std::deque<InputEvent>& events, InputSink& sink);

class Platform {
public:
    virtual ~Platform() = default;

    // Show the screen as it stands now. Called before every wait and whenever the console wants
    // the picture brought up to date; a backend may skip work when nothing changed.
    virtual void present(const Screen& screen) = 0;

    // Block until input is waiting or the deadline has passed (no deadline: until input comes).
    // Returns true when input is waiting; it is not taken until takeInput. Never spins.
    virtual bool waitForInput(std::optional<Instant> deadline) = 0;

    // Hand every waiting input event to the sink, in order. Never blocks.
    virtual void takeInput(InputSink& sink) = 0;

    // Start a tone and return at once; a tone started while one sounds plays after it.
    virtual void playTone(int tone_hz, int duration_ms) = 0;

    // Block until every started tone has ended.
    virtual void finishTones() = 0;

    // The steady clock that pauses are measured on.
    virtual Instant now() = 0;

    // The system clock's local date and time.
    virtual LocalTime localTime() = 0;

    // Give the display and the keyboard back to the system. Called once, at the end.
    virtual void close() = 0;

    // True when the picture goes with close(), as a window's does (a terminal keeps its last
    // lines). The console then holds a run-time error line on the screen until a key or a
    // request to quit, so that somebody can read it.
    virtual bool pictureGoesWithClose() const { return false; }

    // Say `text` (UTF-8, English) aloud and return at once. A display that cannot speak (a
    // terminal) does nothing.
    virtual void speak(std::string_view text) { (void)text; }

    // F10 was taken while a line is being read: it acts only once the line is ended with
    // Return, and the 40x25 screen shows nothing of it. A display with room of its own (a
    // window's title) may say so until the line input is over, that is until the first picture
    // presented without the line's mark.
    virtual void hotkeyWaitsForLineEnd() {}

    // True when standard error shows on the display itself, as on a terminal, whose full-screen
    // picture takes everything written meanwhile with it when it closes. The console then writes
    // a run-time error line to standard error only after close().
    virtual bool showsStandardError() const { return false; }
};

}  // namespace talmiro
