// The console: the program's whole contact with the student. Screen output with the text grid's
// fit, wrap and scroll rules, the pen, the bell, line input, key polling, F10 capture, counted
// pauses and the poll points at which the driver's hook runs.
//
// The console keeps all of its state in this object and reaches the outside only through a
// Platform, so tests can make as many consoles as they like over headless platforms.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/exit_status.h"
#include "console/hotkey.h"
#include "console/platform.h"
#include "console/screen.h"

namespace talmiro {

// The user asked the program to end from outside (window closed, SIGINT, SIGTERM, SIGHUP).
// Thrown from whatever console operation was waiting; only the driver catches it.
struct QuitRequested {};

// reportRunError has shown its line and closed the console; the program ends with this status.
struct ProgramExit {
    int exitStatus;
};

// Run-time error numbers the console raises itself.
constexpr int kErrorIllegalCall = 5;

// Stable step numbers printed after " at pgm-ctr:", one per place that can fail.
namespace step {
constexpr int MoveCursor = 100;
constexpr int PenPath = 110;
constexpr int StatusLine = 120;
constexpr int ScoreFileCreate = 500;
constexpr int ScoreFileWrite = 510;
constexpr int ScoreFileSync = 520;
constexpr int ScoreFileClose = 530;
}  // namespace step

// The length of one pause count unless the command line or the page's address gives another.
inline constexpr std::chrono::microseconds kDefaultPauseUnit{50};

struct ConsoleSettings {
    // Length of one pause count. 0 makes every pause instant; its poll points still run.
    std::chrono::microseconds pause_unit = kDefaultPauseUnit;
    // Every typed letter arrives as its capital, as with Caps Lock on: the lesson takes only
    // capitals, and a class whose keyboards have Caps Lock off would otherwise get nowhere.
    bool capitals = false;
    // The speech key says the text the lesson set aloud; off, it does nothing (a room where it
    // would disturb). The key is withheld from the input either way.
    bool speech = true;
};

// `numberText`: a blank (n >= 0) or a minus sign, then the digits of |n|.
std::string numberText(long long n);

class Console;
// How every screen of the program places a line: moveCursor to (row, column), printText, newLine.
void printLineAt(Console& console, int row, int column, std::string_view text);

class Console : private InputSink {
public:
    using PollHook = std::function<void()>;
    // Which poll points of a pause run the hook. A hook that acts only on the input (the
    // driver's, which looks for F10) does the same at a count that saw no new input as at the
    // count before; such a hook runs at a pause's first count and at the first count after each
    // input, and a pause that sleeps across thousands of counts does not run it thousands of
    // times.
    enum class PollHookRuns {
        AtEveryCount,
        WhenInputCame,
    };

    Console(Platform& platform, ConsoleSettings settings = {});
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // --- Screen (output) ---
    void openConsole();
    void closeConsole();
    void clearScreen();
    void moveCursor(int row, int column);
    void printText(std::string_view text);
    void printNumber(long long number);
    void newLine();
    void beep();
    void drawPenPath(std::string_view commands);
    // Shows the error line, writes it to the error stream, closes the console (on a display
    // whose picture goes with it, after the next key or quit request) and throws ProgramExit.
    // `pgmStep` identifies the failing step (see `step`).
    [[noreturn]] void reportRunError(int errorNumber, int pgmStep);

    // --- Keyboard and timing (input) ---
    void readLine(std::string_view prompt, std::string& destination);
    void readNumber(std::string_view prompt, double& destination);
    std::string pollKey();
    void pause(long long count);
    void standardPause() { pause(25000); }
    // Up to `counts` times: pollKey, and when no key came, pause(1); returns the key that ended
    // it (empty when none came). The same keys at the same counts as that loop, with its poll
    // points, but one wait to the end of the last count: between two inputs none of those polls
    // can see anything new.
    std::string pollKeyEachCount(long long counts);
    void armHotkey();
    bool takeHotkey();
    // The run's standing with F10. The console holds it beside the capture; the driver moves it
    // by the rules of a run.
    HotkeyState hotkeyState() const { return hotkey_.state(); }
    void setHotkeyState(HotkeyState state) { hotkey_.setState(state); }
    void setPollHook(PollHook hook, PollHookRuns runs = PollHookRuns::AtEveryCount);
    // What the speech key says while this screen stands (in PC codes, as printed): the word on
    // the word screen, the hint on the hint screen. clearScreen ends it.
    void setSpokenText(std::string_view text);
    // The same as the platform is given it: UTF-8 in small letters, which speech engines read
    // as a word rather than spell out; empty when the key says nothing.
    const std::string& spokenText() const { return spokenText_; }

    // Block until a key (or a quit request) is waiting, for loops that poll keys "without
    // delay": they stay exactly as they are, but do not spin between two polls.
    void waitForKey();

    // --- For backends, tests and the driver ---
    const Screen& screen() const { return screen_; }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    bool deferredScroll() const { return deferredScroll_; }
    long long penX() const { return penX_; }
    long long penY() const { return penY_; }
    int penColour() const { return penColour_; }
    Platform& platform() { return platform_; }
    std::chrono::microseconds pauseUnit() const { return settings_.pause_unit; }
    // Where reportRunError writes its line besides the screen (standard error by default).
    void setErrorStream(std::ostream* stream) { errorStream_ = stream; }
    // Number of key presses waiting in the queue.
    std::size_t waitingKeys() const { return keyQueue_.size(); }
    // The last line ended in readLine or readNumber, in PC codes as it was typed, before it was
    // read as a text or a number: what a lesson keeps of a student's reply.
    const std::string& lastLine() const { return lastLine_; }

private:
    // InputSink
    void keyPressed(const KeyPress& key) override;
    void quitRequested() override;

    void holdForReader();
    void pollPoint();
    void runPollHook();
    void takeWaitingInput();
    void pumpInput();
    void waitForInputUntil(std::optional<Instant> deadline);
    // Takes whatever input comes until `at`.
    void takeInputUntil(Instant at);
    void present();
    void touched() { ++screen_.version; }

    void writeText(std::string_view text, bool fit);
    // `lastOfText`: the character is the last of its text, which decides whether filling the
    // bottom row scrolls now or only when more follows.
    void putCharacter(std::uint8_t code, bool lastOfText);
    void drawGlyph(int row, int column, std::uint8_t code);
    void lineEnd();
    void doDeferredScroll();
    void scrollUp();
    void clearPlane();
    void clearAll();  // clearScreen without its poll point
    void homePen();
    void plot(int x, int y, int colour);
    // A pen move along one axis, from (x0, y0) to (x1, y1).
    void drawMove(long long x0, long long y0, long long x1, long long y1, int colour);

    KeyPress nextLineKey();
    std::string editLine();
    void stepBack();
    void setMark(bool on);

    Platform& platform_;
    ConsoleSettings settings_;
    Screen screen_;
    bool open_ = false;
    bool everOpened_ = false;
    int row_ = 1;
    int column_ = 1;
    bool deferredScroll_ = false;
    int lastWriteRow_ = 1;  // the row of the character that set the deferred scroll
    std::uint64_t presentedVersion_ = ~std::uint64_t{0};
    long long penX_ = 160;
    long long penY_ = 100;
    int penColour_ = ColourText;

    std::deque<KeyPress> keyQueue_;
    Hotkey hotkey_;
    bool quitPending_ = false;
    PollHook pollHook_;
    PollHookRuns pollHookRuns_ = PollHookRuns::AtEveryCount;
    std::string spokenText_;
    std::ostream* errorStream_ = nullptr;
    std::string lastLine_;
};

}  // namespace talmiro
