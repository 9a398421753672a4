// The terminal backend: the 40x25 text grid drawn with ncurses, key presses read straight from
// standard input and decoded by KeyDecoder, the bell as the terminal's bell. The program's
// headers come before the terminal's: term.h defines macros named like ordinary words.
#include "platform/terminal/terminal_platform.h"

#include "console/cell_look.h"
#include "console/wait_policy.h"
#include "platform/exact_wait.h"
#include "platform/signal_pipe.h"
#include "platform/system_time.h"
#include "platform/terminal/cell_diff.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_size.h"
#include "platform/terminal/terminal_view.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <optional>
#include <string>

// term.h defines macros named after terminfo capabilities; these clash with ordinary words.
#undef lines
#undef columns

namespace talmiro {

namespace {

// How long a lone ESC waits for the rest of an escape sequence before it counts as the Esc key.
constexpr auto kEscapeDelay = std::chrono::milliseconds(25);

constexpr short kPairText = 1;
constexpr short kPairPen = 2;

// Set while ncurses owns the terminal, so that a dying process can still give it back.
std::atomic<bool> gCursesActive{false};
std::terminate_handler gPreviousTerminate = nullptr;

void restoreTerminal() {
    if (gCursesActive.exchange(false)) {
        curs_set(1);
        endwin();
        std::fflush(stdout);
    }
}

[[noreturn]] void restoreThenTerminate() {
    restoreTerminal();
    if (gPreviousTerminate) {
        gPreviousTerminate();
    }
    std::abort();
}

bool localeIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Why the terminal named by TERM cannot show the lesson, or nothing when it can. Asked before
// anything is sent to it: a terminal that cannot place the cursor would get the whole screen as
// one run-together line.
std::string terminalProblem() {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        return "talmiro: TERM is not set, so the terminal display cannot tell how to place the "
               "cursor";
    }
    TERMINAL* const earlier = cur_term;
    int status = 0;
    if (setupterm(term, STDOUT_FILENO, &status) != OK) {
        return std::string("talmiro: the terminal type \"") + term +
               "\" (TERM) is not known here, so the terminal display cannot place the cursor";
    }
    const char* move = tigetstr("cup");
    const bool canMove = move != nullptr && move != reinterpret_cast<const char*>(-1);
    del_curterm(cur_term);
    set_curterm(earlier);
    if (!canMove) {
        return std::string("talmiro: the terminal type \"") + term +
               "\" (TERM) cannot place the cursor, which the terminal display needs";
    }
    return {};
}

class TerminalPlatform final : public Platform {
public:
    explicit TerminalPlatform(SignalPipe& signals) : signals_(signals) {}
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;
    ~TerminalPlatform() override { close(); }

    bool open(std::string& error);

    void present(const Screen& screen) override;
    bool waitForInput(std::optional<Instant> deadline) override;
    void takeInput(InputSink& sink) override;
    void playTone(int tone_hz, int duration_ms) override;
    void finishTones() override {}
    Instant now() override { return Clock::now(); }
    LocalTime localTime() override;
    void close() override;
    bool showsStandardError() const override { return true; }

private:
    void readTerminal();
    void handleSignals();
    void resize();
    void draw();
    void drawCell(int y, int x, const CellLook& look);
    void takeDecoded(bool atEnd);
    // One poll of the terminal, the signal pipe and (with `until`) the timer.
    void waitOnTerminal(std::optional<Instant> until);

    SCREEN* terminal_ = nullptr;
    bool open_ = false;
    bool utf8_ = true;
    bool colours_ = false;
    bool inputGone_ = false;
    SignalPipe& signals_;
    DeadlineTimer timer_;
    KeyDecoder decoder_;
    Instant lastBytes_{};
    std::deque<InputEvent> events_;
    CellLooks wanted_{};
    // What the terminal shows, so that only changed cells are sent.
    ShownCells shown_;
    bool tooSmallShown_ = false;
    int rowInUse_ = 1;
    TerminalGrowth growth_;
};

bool TerminalPlatform::open(std::string& error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        error = "talmiro: the terminal display needs standard input and output to be a terminal";
        return false;
    }
    if (std::string problem = terminalProblem(); !problem.empty()) {
        error = problem;
        return false;
    }
    useFineTimerSlack();
    std::setlocale(LC_CTYPE, "");
    utf8_ = localeIsUtf8();
    // Too small for the whole screen: ask the terminal to grow. Where it cannot, a terminal of
    // 24 rows still shows the lesson (see terminal_view.h).
    growth_.atOpen();
    // The program's signal handlers are in place before newterm, so ncurses leaves them alone.
    terminal_ = newterm(nullptr, stdout, stdin);
    if (terminal_ == nullptr) {
        const char* term = std::getenv("TERM");
        error =
            std::string("talmiro: cannot use the terminal of type \"") + (term ? term : "") + "\"";
        return false;
    }
    set_term(terminal_);
    open_ = true;
    gCursesActive.store(true);
    gPreviousTerminate = std::set_terminate(restoreThenTerminate);

    // Raw mode: Ctrl+C, Ctrl+Z and Ctrl+S arrive as bytes. Input is read with read(2), never
    // through ncurses, which must therefore not peek at it either (typeahead).
    raw();
    noecho();
    nonl();
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    typeahead(-1);
    leaveok(stdscr, TRUE);
    curs_set(0);
    if (has_colors()) {
        start_color();
        init_pair(kPairText, COLOR_WHITE, COLOR_BLUE);
        init_pair(kPairPen, COLOR_CYAN, COLOR_BLUE);
        colours_ = true;
    }
    decoder_ = KeyDecoder(describedKeys(), utf8_);
    erase();
    refresh();
    return true;
}

void TerminalPlatform::close() {
    if (!open_) {
        return;
    }
    open_ = false;
    restoreTerminal();
    growth_.atClose();
    std::set_terminate(gPreviousTerminate);
    gPreviousTerminate = nullptr;
    delscreen(terminal_);
    terminal_ = nullptr;
}

void TerminalPlatform::present(const Screen& screen) {
    if (!open_) {
        return;
    }
    for (int row = 1; row <= kTextRows; ++row) {
        for (int column = 1; column <= kTextColumns; ++column) {
            wanted_[(row - 1) * kTextColumns + (column - 1)] = cellLook(screen, row, column);
        }
    }
    rowInUse_ = screen.rowInUse;
    draw();
}

void TerminalPlatform::draw() {
    int rows = 0;
    int columns = 0;
    getmaxyx(stdscr, rows, columns);
    const TerminalView view = terminalView(rows, columns, rowInUse_);
    if (!view.fits) {
        if (!tooSmallShown_) {
            static constexpr const char* kLong = "ENLARGE THE TERMINAL TO 40x25";
            static constexpr const char* kShort = "NEED 40x25";
            erase();
            const char* text = columns >= static_cast<int>(std::strlen(kLong)) ? kLong : kShort;
            mvaddnstr(0, 0, text, columns);
            refresh();
            tooSmallShown_ = true;
            shown_.forget();
        }
        return;
    }
    tooSmallShown_ = false;
    const CellUpdate update = shown_.update(wanted_, view);
    if (update.eraseFirst) {
        erase();
    }
    for (const CellChange& cell : update.cells) {
        drawCell(cell.line, cell.column, cell.look);
    }
    refresh();
}

void TerminalPlatform::drawCell(int y, int x, const CellLook& look) {
    const attr_t attributes = look.reverse ? A_REVERSE : A_NORMAL;
    const short pair = colours_ ? (look.pen ? kPairPen : kPairText) : 0;
    if (!utf8_ && look.character >= 0x80) {
        if (const auto line = static_cast<chtype>(alternateLine(look.character))) {
            mvaddch(y, x, line | attributes | COLOR_PAIR(pair));
            return;
        }
    }
    const wchar_t text[2] = {static_cast<wchar_t>(look.character), L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attributes, pair, nullptr);
    // The last cell of a terminal exactly 40x25 reports an error because the cursor cannot move
    // on; the character is placed all the same.
    mvadd_wch(y, x, &cell);
}

void TerminalPlatform::resize() {
    if (const std::optional<TerminalSize> size = terminalSize()) {
        resizeterm(size->rows, size->columns);
    }
    clearok(curscr, TRUE);
    shown_.forget();
    tooSmallShown_ = false;
    draw();
}

void TerminalPlatform::takeDecoded(bool atEnd) {
    std::vector<InputEvent> decoded;
    if (atEnd) {
        decoder_.flush(decoded);
    } else {
        decoder_.decode(decoded);
    }
    events_.insert(events_.end(), decoded.begin(), decoded.end());
}

void TerminalPlatform::readTerminal() {
    char bytes[256];
    const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (count > 0) {
        decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(count)));
        takeDecoded(false);
        if (decoder_.pending()) {
            lastBytes_ = Clock::now();
        }
        return;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    // The terminal is gone (hung up, or end of input): nobody is left to answer, so the run ends
    // as on SIGHUP.
    inputGone_ = true;
    events_.push_back(InputEvent{true, {}});
}

void TerminalPlatform::handleSignals() {
    const SignalPipe::Caught caught = signals_.take();
    if (caught.resize) {
        resize();
    }
    if (caught.quit) {
        events_.push_back(InputEvent{true, {}});
    }
}

void TerminalPlatform::waitOnTerminal(std::optional<Instant> until) {
    // The instant is an absolute timer in the poll set: poll's own timeout would end late by a
    // share of its length.
    timespec timeout{};
    const timespec* timeoutPointer = nullptr;
    bool timed = false;
    if (!until) {
        timer_.disarm();
    } else if (timer_.fd() >= 0) {
        timer_.arm(*until);
        timed = true;
    } else {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::max(*until - Clock::now(), Clock::duration::zero()));
        timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
        timeoutPointer = &timeout;
    }
    pollfd fds[3] = {{signals_.readFd(), POLLIN, 0},
                     {timed ? timer_.fd() : -1, POLLIN, 0},
                     {inputGone_ ? -1 : STDIN_FILENO, POLLIN, 0}};
    const int ready = ::ppoll(fds, 3, timeoutPointer, nullptr);
    if (ready < 0 && errno != EINTR) {
        // Waiting itself fails: end the run rather than spin.
        events_.push_back(InputEvent{true, {}});
        return;
    }
    if (ready > 0) {
        if (fds[0].revents != 0) {
            handleSignals();
        }
        if (fds[1].revents != 0) {
            timer_.clear();
        }
        if (fds[2].revents != 0) {
            readTerminal();
        }
    }
}

bool TerminalPlatform::waitForInput(std::optional<Instant> deadline) {
    const Instant began = Clock::now();
    for (;;) {
        if (!events_.empty()) {
            return true;
        }
        if (!open_) {
            return false;
        }
        const Instant now = Clock::now();
        std::optional<Instant> escapeEnd;
        if (decoder_.pending()) {
            escapeEnd = lastBytes_ + kEscapeDelay;
            if (now >= *escapeEnd) {
                takeDecoded(true);
                continue;
            }
        }
        const WaitStep step =
            nextWaitStep(InputWait::AbsoluteTimer, WaitState{began, now, deadline, escapeEnd});
        switch (step.kind) {
            case WaitStep::Kind::Done:
                return false;
            case WaitStep::Kind::UntilInput:
                waitOnTerminal(std::nullopt);
                break;
            case WaitStep::Kind::InputUntil:
                waitOnTerminal(step.until);
                break;
            case WaitStep::Kind::Sleep:
                sleepUntil(step.until);
                break;
            case WaitStep::Kind::Spin:
                spinUntil(step.until);
                break;
            case WaitStep::Kind::LetInputIn:
                break;
        }
    }
}

void TerminalPlatform::takeInput(InputSink& sink) {
    deliverInput(events_, sink);
}

void TerminalPlatform::playTone(int, int) {
    // A terminal has one sound; its length and pitch are the terminal's own.
    if (open_) {
        beep();
    }
}

LocalTime TerminalPlatform::localTime() {
    return systemLocalTime();
}

}  // namespace

bool terminalDisplayAvailable() {
    // Whether the terminal can show the lesson is told by opening it, with a clear line.
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

std::unique_ptr<Platform> makeTerminalPlatform(SignalPipe& signals, std::string& error) {
    auto platform = std::make_unique<TerminalPlatform>(signals);
    if (!platform->open(error)) {
        return nullptr;
    }
    return platform;
}

}  // namespace talmiro
