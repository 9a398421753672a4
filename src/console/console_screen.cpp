// The screen half of the console: the text grid over the pixel plane, the pen and the bell.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "console/console.h"
#include "console/glyphs.h"

namespace talmiro {

namespace {

constexpr int kBellTone_hz = 800;
constexpr int kBellDuration_ms = 250;
constexpr int kScrollRows = 24;  // rows 1..24 scroll; row 25 stays put
constexpr int kPenHomeX = 160;
constexpr int kPenHomeY = 100;

}  // namespace

// A number of zero or more gets a blank where the minus sign would stand, so 5 becomes " 5" and -5
// stays "-5", both two columns wide.
std::string numberText(long long n) {
    std::string digits = std::to_string(n);
    if (n < 0) {
        return digits;  // to_string already starts with the minus sign
    }
    return " " + digits;
}

// The three calls each begin with a poll point, so the hook can run between placing the cursor,
// writing and ending the line.
void printLineAt(Console& console, int row, int column, std::string_view text) {
    console.moveCursor(row, column);
    console.printText(text);
    console.newLine();
}

Console::Console(Platform& platform, ConsoleSettings settings)
    : platform_(platform), settings_(settings) {}

// Only the first opening clears the grid; a later one leaves text and cursor alone but puts the
// pen back to its starting place and colour.
void Console::openConsole() {
    // Opened again (after a restart), the console keeps the screen as it stands.
    if (!everOpened_) {
        clearAll();
        everOpened_ = true;
    }
    open_ = true;
    penColour_ = ColourText;
    homePen();
    touched();
}

// A second call returns at once. The picture is presented before the tones are finished and the
// platform closed, so the last text written is still handed over.
void Console::closeConsole() {
    if (!open_) {
        return;
    }
    present();
    platform_.finishTones();
    platform_.close();
    open_ = false;
}

// Cursor, pen and a waiting scroll are left as they are; clearAll() resets those as well.
void Console::clearPlane() {
    screen_.pixels.fill(ColourBackground);
    screen_.cells.fill(Cell{});
    screen_.markRow = 0;
    screen_.markColumn = 0;
    screen_.rowInUse = 1;
    touched();
}

void Console::clearScreen() {
    pollPoint();
    clearAll();
}

// Has no poll point of its own, so that a form feed inside a text can clear without running the
// hook. A waiting scroll has to be dropped here, or the next text would start on row 24 instead of
// row 1.
void Console::clearAll() {
    clearPlane();
    row_ = 1;
    column_ = 1;
    deferredScroll_ = false;
    homePen();
    spokenText_.clear();  // what it was said of stands no more
}

void Console::homePen() {
    penX_ = kPenHomeX;
    penY_ = kPenHomeY;
}

void Console::moveCursor(int row, int column) {
    pollPoint();
    // reportRunError() throws, so a position outside the grid never reaches row_ and column_.
    if (row < 1 || row > kTextRows || column < 1 || column > kTextColumns) {
        reportRunError(kErrorIllegalCall, step::MoveCursor);
    }
    row_ = row;
    column_ = column;
    // The next text goes to the place just chosen, so the scroll owed to earlier text is cancelled
    // rather than carried out.
    deferredScroll_ = false;
}

void Console::printText(std::string_view text) {
    pollPoint();
    writeText(text, true);
}

void Console::printNumber(long long number) {
    pollPoint();
    writeText(numberText(number) + " ", true);
}

void Console::newLine() {
    pollPoint();
    lineEnd();
}

void Console::beep() {
    pollPoint();
    platform_.playTone(kBellTone_hz, kBellDuration_ms);
}

// With fit set, a text that would be split at the right edge starts on a new line; prompts and
// typed characters pass false and simply run on.
void Console::writeText(std::string_view text, bool fit) {
    if (text.empty()) {
        return;  // a waiting deferred scroll stays waiting
    }
    if (fit) {
        const int length = static_cast<int>(text.size());
        const int column = deferredScroll_ ? 1 : column_;
        // With 40 columns, five characters at column 36 end at 40 and stay, while at column 37
        // they would reach 41 and move down. A text longer than a row would be split anyway, so it
        // starts where the cursor is.
        if (length <= kTextColumns && column + length - 1 > kTextColumns) {
            lineEnd();
        }
    }
    // Must come before the first character: while a scroll waits, the cursor is at the start of
    // the row just filled, and writing there would overwrite it.
    doDeferredScroll();
    for (std::size_t i = 0; i < text.size(); ++i) {
        putCharacter(static_cast<std::uint8_t>(text[i]), i + 1 == text.size());
    }
}

// Control codes act on the cursor, screen or bell and other codes are drawn. lastOfText matters
// only when the bottom scrolling row fills up, where it decides between scrolling now and later.
void Console::putCharacter(std::uint8_t code, bool lastOfText) {
    switch (code) {
        case 7:
            platform_.playTone(kBellTone_hz, kBellDuration_ms);
            return;
        case 9: {
            // Tab stops are at columns 1, 9, 17 and so on: from column 3 six blanks lead to 9,
            // from column 9 eight lead to 17. The count is fixed beforehand because each blank
            // moves column_.
            const int blanks = 8 - ((column_ - 1) % 8);
            for (int b = 0; b < blanks; ++b) {
                putCharacter(' ', lastOfText && b + 1 == blanks);
            }
            return;
        }
        case 10:
        case 13:
            lineEnd();
            return;
        case 11:
            row_ = 1;
            column_ = 1;
            return;
        case 12:
            clearAll();
            return;
        case 28:
            // The four cursor codes draw nothing and never scroll; at the edge of their range they
            // leave the cursor where it is.
            if (column_ < kTextColumns) {
                ++column_;
            } else if (row_ < kScrollRows) {
                ++row_;
                column_ = 1;
            }
            return;
        case 29:
            if (column_ > 1) {
                --column_;
            } else if (row_ > 1) {
                --row_;
                column_ = kTextColumns;
            }
            return;
        case 30:
            if (row_ > 1) {
                --row_;
            }
            return;
        case 31:
            if (row_ < kScrollRows) {
                ++row_;
            }
            return;
        default:
            break;
    }
    drawGlyph(row_, column_, code);
    ++column_;
    if (column_ > kTextColumns) {
        column_ = 1;
        // Kept for stepBack(), which must return to the row of this character when the scroll is
        // still waiting.
        lastWriteRow_ = row_;
        if (row_ >= kScrollRows) {
            row_ = kScrollRows;
            // Waiting keeps the top row visible until more is written. Text that goes on past the
            // edge needs the fresh row at once.
            if (lastOfText) {
                deferredScroll_ = true;
            } else {
                scrollUp();
            }
        } else {
            ++row_;
        }
    }
}

// Row and column count from 1 and are not checked here. The whole cell is replaced, background
// included, so pen marks in it disappear.
void Console::drawGlyph(int row, int column, std::uint8_t code) {
    screen_.rowInUse = row;
    // Every character of every screen comes through here: each glyph row is copied as the eight
    // pixels its bits stand for.
    static constexpr auto kRowPixels = [] {
        std::array<std::array<std::uint8_t, kCellSize>, 256> pixels{};
        for (int bits = 0; bits < 256; ++bits) {
            for (int c = 0; c < kCellSize; ++c) {
                // Bit 7 is the leftmost pixel, so 0x81 gives text colour at both ends and
                // background between.
                pixels[bits][c] = (bits & (0x80 >> c)) ? ColourText : ColourBackground;
            }
        }
        return pixels;
    }();
    const int x0 = (column - 1) * kCellSize;
    const int y0 = (row - 1) * kCellSize;
    const std::uint8_t* rows = glyphRows(code);
    for (int r = 0; r < kCellSize; ++r) {
        std::memcpy(&screen_.pixels[(y0 + r) * kPlaneWidth + x0], kRowPixels[rows[r]].data(),
                    kCellSize);
    }
    screen_.cell(row, column) = Cell{CellKind::Character, code};
    touched();
}

// The waiting scroll counts as a row step of its own. A text that exactly fills row 24 and is then
// ended scrolls twice and leaves an empty row below it, just as it would higher up. From row 25
// the cursor goes to row 24.
void Console::lineEnd() {
    doDeferredScroll();
    column_ = 1;
    if (row_ >= kScrollRows) {
        row_ = kScrollRows;
        scrollUp();
    } else {
        ++row_;
    }
}

void Console::doDeferredScroll() {
    if (deferredScroll_) {
        scrollUp();
        row_ = kScrollRows;
        column_ = 1;
        deferredScroll_ = false;
    }
}

// Pixels and cells move together so that they keep describing the same picture. Rows 2 to 24 move
// up one, row 24 is blanked, and the cursor is left to the caller. Copying forwards is sound
// because the destination lies before the source.
void Console::scrollUp() {
    auto& px = screen_.pixels;
    const int rowBytes = kPlaneWidth * kCellSize;
    std::copy(px.begin() + rowBytes, px.begin() + kScrollRows * rowBytes, px.begin());
    std::fill(px.begin() + (kScrollRows - 1) * rowBytes, px.begin() + kScrollRows * rowBytes,
              ColourBackground);
    auto& cells = screen_.cells;
    std::copy(cells.begin() + kTextColumns, cells.begin() + kScrollRows * kTextColumns,
              cells.begin());
    std::fill(cells.begin() + (kScrollRows - 1) * kTextColumns,
              cells.begin() + kScrollRows * kTextColumns, Cell{});
    touched();
}

// Points off the plane are dropped. The cell is marked as holding pen marks but keeps its
// character code; touched() is left to drawMove(), which calls it once per move.
void Console::plot(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= kPlaneWidth || y >= kPlaneHeight) {
        return;
    }
    screen_.pixels[y * kPlaneWidth + x] = static_cast<std::uint8_t>(colour);
    Cell& cell = screen_.cell(y / kCellSize + 1, x / kCellSize + 1);
    cell.kind = CellKind::Pen;
}

void Console::drawMove(long long x0, long long y0, long long x1, long long y1, int colour) {
    // Every move runs along one axis. It is clipped to the plane before it is walked, so a move
    // costs at most the plane's width or height however far the pen goes.
    auto walk = [](long long from, long long to, long long size, auto&& put) {
        // Both ends are drawn, so a move of length 0 sets one pixel. On a width of 320, 310 to 400
        // is cut to 310 to 319, and 400 to 500 gives first 400 and last 319, so nothing is drawn.
        const long long first = std::max(std::min(from, to), 0LL);
        const long long last = std::min(std::max(from, to), size - 1);
        for (long long at = first; at <= last; ++at) {
            put(static_cast<int>(at));
        }
    };
    if (y0 == y1) {
        // The fixed coordinate is tested while still long long, before the cast to int could
        // change its value.
        if (y0 >= 0 && y0 < kPlaneHeight) {
            walk(x0, x1, kPlaneWidth, [&](int x) { plot(x, static_cast<int>(y0), colour); });
        }
    } else if (x0 >= 0 && x0 < kPlaneWidth) {
        walk(y0, y1, kPlaneHeight, [&](int y) { plot(static_cast<int>(x0), y, colour); });
    }
    touched();
}

// Each command is a letter with an optional count, 1 if absent. "BU5R10" goes up 5 without
// drawing, then draws 10 to the right. Place and colour carry over to the next call, and moves
// before an illegal letter stay drawn.
void Console::drawPenPath(std::string_view commands) {
    pollPoint();
    std::size_t i = 0;
    bool blind = false;  // the B prefix: the next move does not draw
    while (i < commands.size()) {
        const char c = commands[i];
        if (c == ' ' || c == ',' || c == ';') {
            ++i;
            continue;
        }
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ++i;
        long long count = 1;
        if (i < commands.size() && std::isdigit(static_cast<unsigned char>(commands[i]))) {
            count = 0;
            while (i < commands.size() && std::isdigit(static_cast<unsigned char>(commands[i]))) {
                // Counts beyond seven digits mean nothing on a 320-pixel plane; cap them.
                count = std::min<long long>(count * 10 + (commands[i] - '0'), 100'000'000);
                ++i;
            }
        }
        long long nx = penX_;
        long long ny = penY_;
        switch (letter) {
            case 'B':
                blind = true;
                continue;
            case 'C':
                // Only the low two bits count, so C5 selects colour 1. A colour command also
                // cancels a preceding B.
                penColour_ = static_cast<int>(count & 3);
                blind = false;
                continue;
            case 'U':
                ny -= count;
                break;
            case 'D':
                ny += count;
                break;
            case 'L':
                nx -= count;
                break;
            case 'R':
                nx += count;
                break;
            default:
                // The other letters of the pen language (diagonals, absolute moves, scaling,
                // painting) are not supported: they are an illegal call, like any other letter.
                reportRunError(kErrorIllegalCall, step::PenPath);
        }
        if (!blind) {
            drawMove(penX_, penY_, nx, ny, penColour_);
        }
        blind = false;
        // The place is kept unclipped, so a path that leaves the plane and comes back by the same
        // count ends where it began.
        penX_ = nx;
        penY_ = ny;
    }
}

// Never returns: it ends by throwing ProgramExit, and callers rely on that to stop before using
// bad values.
void Console::reportRunError(int errorNumber, int pgmStep) {
    screen_.markRow = 0;
    lineEnd();
    // numberText() brings its own leading blank, so error 5 at step 120 reads "Error 5  at
    // pgm-ctr: 120 ".
    std::string line = "Error" + numberText(errorNumber) + " ";
    if (errorNumber < 256) {
        line += " at pgm-ctr:" + numberText(pgmStep) + " ";
    }
    writeText(line, false);
    auto writeLine = [&] {
        // Standard error through stdio: the program needs no C++ streams of its own.
        if (errorStream_ != nullptr) {
            *errorStream_ << line << std::endl;
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    };
    // Has to be settled before closeConsole(), which sets open_ to false.
    const bool afterClose = open_ && platform_.showsStandardError();
    if (!afterClose) {
        writeLine();
    }
    if (open_ && platform_.pictureGoesWithClose()) {
        holdForReader();
    }
    closeConsole();
    if (afterClose) {
        writeLine();
    }
    throw ProgramExit{exit_status::kRunError};
}

void Console::holdForReader() {
    // A sink of its own keeps these keys out of keyQueue_ and the hotkey, and lets a quit end the
    // wait without QuitRequested being thrown.
    struct Reply : InputSink {
        bool key = false;
        bool quit = false;
        void keyPressed(const KeyPress&) override { key = true; }
        void quitRequested() override { quit = true; }
    };
    present();
    // Keys typed before the line appeared were meant for the lesson, not as its answer.
    Reply typedAhead;
    platform_.takeInput(typedAhead);
    // A quit that has already come ends the hold at once; a key typed ahead does not.
    if (typedAhead.quit || quitPending_) {
        return;
    }
    Reply reply;
    while (!reply.key && !reply.quit) {
        platform_.waitForInput(std::nullopt);
        platform_.takeInput(reply);
    }
}

}  // namespace talmiro
