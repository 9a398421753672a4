/*
 * Drives a text console on a headless platform and compares its 25-row, 40-column screen, cursor,
 * pen, tones and error output with worked-out values. Most tests build a fresh HeadlessConsole,
 * send it output calls, then read back rows through h.row, pixels and cells through
 * console.screen(), and sounds, waits and closing through h.platform. The layout test goes through
 * small scripts of Op values, which run() replays on the console in order. State carries over from
 * call to call within one console, so the order of steps inside a test matters, while table cases
 * start afresh.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lessons/word_screen.h"
#include "support/headless_console.h"

namespace talmiro {
namespace {

using testing::HeadlessConsole;

// One step of an output script: move (row, column > 0), print a text, or end the line.
struct Op {
    // The kind decides which of the other fields run() reads: Move uses row and column, Print uses
    // text, Number uses number, and End and Clear use none. The rest keep neutral values.
    enum Kind { Move, Print, Number, End, Clear } kind;
    int row = 0;
    int column = 0;
    std::string text;
    long long number = 0;
};
// These short helpers fill every field in declaration order, so a field added or moved in Op has
// to be matched in each of them.
Op mv(int r, int c) {
    return {Op::Move, r, c, {}, 0};
}
Op pr(std::string t) {
    return {Op::Print, 0, 0, std::move(t), 0};
}
Op num(long long n) {
    return {Op::Number, 0, 0, {}, n};
}
Op nl() {
    return {Op::End, 0, 0, {}, 0};
}

// Replays the steps strictly in order on one console, so a later step sees the cursor and any
// deferred scroll left by the earlier ones. Errors thrown by the console are not caught here.
void run(Console& console, const std::vector<Op>& ops) {
    for (const Op& op : ops) {
        switch (op.kind) {
            case Op::Move:
                console.moveCursor(op.row, op.column);
                break;
            case Op::Print:
                console.printText(op.text);
                break;
            case Op::Number:
                console.printNumber(op.number);
                break;
            case Op::End:
                console.newLine();
                break;
            case Op::Clear:
                console.clearScreen();
                break;
        }
    }
}

// Fills rows 1..25 with a letter per row, so that scrolling shows which row went where.
void fillRows(Console& console) {
    // Row 1 gets 'A' and row 25 gets 'Y'. Each row receives a single letter at column 1, so
    // nothing wraps and filling the rows does not itself scroll.
    for (int r = 1; r <= 25; ++r) {
        console.moveCursor(r, 1);
        console.printText(std::string(1, static_cast<char>('A' + r - 1)));
    }
}

// A text of up to 40 characters that does not fit in the rest of its row starts on the next one:
// six characters at column 36 would end in column 41, so they move, while at column 35 they end in
// column 40 and stay. Longer texts start at the cursor and wrap.
TEST(ConsoleOutput, FitWrapAndLineEndRules) {
    const std::string t39(39, 'x');
    const std::string t40(40, 'y');
    // Three characters more than a row holds, so the split falls inside the last word: "RETU" ends
    // row 10 and "RN." begins row 11.
    const std::string t43 = "PRESS A NUMBER (1-3) AND THEN PRESS RETURN.";
    struct Case {
        const char* name;
        std::vector<Op> ops;
        int row, column;
        // True when column 40 of row 24 has been filled and the scroll is still owed. The cursor
        // already reports row 24, column 1, but the full row has not moved up yet.
        bool deferred;
        std::vector<std::pair<int, std::string>> rows;  // (row, trimmed text)
    };
    // Filling column 40 already moves the cursor to the next row, which is why a line end after 40
    // characters lands two rows lower. The same holds at the bottom: on row 24 the owed scroll and
    // the line end's own scroll both happen, taking the text to row 22. A printed number is
    // followed by a blank: 17 characters and " 50" end in column 20, yet the cursor stands at 22.
    const std::vector<Case> cases = {
        {"39 characters then a line end: next row",
         {mv(3, 1), pr(t39), nl()},
         4,
         1,
         false,
         {{3, t39}}},
        {"40 characters then a line end: two rows lower",
         {mv(3, 1), pr(t40), nl()},
         5,
         1,
         false,
         {{3, t40}, {4, ""}}},
        {"CRASH! at column 36 moves to the next row",
         {mv(5, 36), pr("CRASH!")},
         6,
         7,
         false,
         {{5, ""}, {6, "CRASH!"}}},
        {"CRASH! at column 35 ends in column 40",
         {mv(5, 35), pr("CRASH!")},
         6,
         1,
         false,
         {{5, std::string(34, ' ') + "CRASH!"}}},
        {"43 characters wrap onto the next row",
         {mv(10, 1), pr(t43)},
         11,
         4,
         false,
         {{10, t43.substr(0, 40)}, {11, "RN."}}},
        {"a single character never moves early",
         {mv(2, 40), pr("Z")},
         3,
         1,
         false,
         {{2, std::string(39, ' ') + "Z"}}},
        {"a text longer than 40 starts at the cursor",
         {mv(2, 30), pr(std::string(45, 'q'))},
         3,
         35,
         false,
         {{2, std::string(29, ' ') + std::string(11, 'q')}, {3, std::string(34, 'q')}}},
        {"number text after a text",
         {mv(12, 1), pr("NUMBER OF TREES: "), num(50)},
         12,
         22,
         false,
         {{12, "NUMBER OF TREES:  50"}}},
        {"negative number",
         {mv(1, 16), pr("SCORE:"), num(-3), nl()},
         2,
         1,
         false,
         {{1, std::string(15, ' ') + "SCORE:-3"}}},
        {"40 characters on row 24 leave a deferred scroll",
         {mv(24, 1), pr(t40)},
         24,
         1,
         true,
         {{24, t40}}},
        {"moveCursor drops the deferred scroll",
         {mv(24, 1), pr(t40), mv(24, 1)},
         24,
         1,
         false,
         {{24, t40}}},
        {"an empty text keeps the deferred scroll",
         {mv(24, 1), pr(t40), pr("")},
         24,
         1,
         true,
         {{24, t40}}},
        {"the next text scrolls first",
         {mv(24, 1), pr(t40), pr("NEXT")},
         24,
         5,
         false,
         {{23, t40}, {24, "NEXT"}}},
        {"a line end after it scrolls twice",
         {mv(24, 1), pr(t40), nl()},
         24,
         1,
         false,
         {{22, t40}, {23, ""}, {24, ""}}},
        {"a line end on row 25 lands on row 24",
         {mv(25, 1), pr("LAST"), nl()},
         24,
         1,
         false,
         {{25, "LAST"}, {24, ""}}},
        {"a line end on row 24 scrolls",
         {mv(24, 3), pr("AB"), nl()},
         24,
         1,
         false,
         {{23, "  AB"}, {24, ""}}},
        {"fit rule while a scroll waits counts from column 1",
         {mv(24, 1), pr(t40), pr(t39)},
         24,
         40,
         false,
         {{23, t40}, {24, t39}}},
        {"a text that does not fit on row 25 starts on row 24 after a scroll",
         {mv(25, 38), pr("ABCDE")},
         24,
         6,
         false,
         {{25, ""}, {24, "ABCDE"}}},
        {"wrapping off row 25 leaves row 25 and goes on at row 24",
         {mv(25, 39), pr("A"), pr("B"), pr("C")},
         24,
         2,
         false,
         {{25, std::string(38, ' ') + "AB"}, {24, "C"}}},
    };
    for (const Case& c : cases) {
        // A new console for each case keeps a deferred scroll or leftover text from reaching the
        // next one.
        HeadlessConsole h;
        h.console.clearScreen();
        run(h.console, c.ops);
        EXPECT_EQ(h.console.cursorRow(), c.row) << c.name;
        EXPECT_EQ(h.console.cursorColumn(), c.column) << c.name;
        EXPECT_EQ(h.console.deferredScroll(), c.deferred) << c.name;
        // Only the listed rows are compared. Leading blanks count, so a text printed at column 35
        // is expected with 34 blanks before it.
        for (const auto& [r, text] : c.rows) {
            EXPECT_EQ(h.row(r), text) << c.name << ", row " << r;
        }
    }
}

// Rows 1 to 24 scroll as a block and row 25 stands apart. After one scroll row 1 shows 'B', row 22
// shows 'W', row 23 has row 24's 'X', and row 25 still has its 'Y'.
TEST(ConsoleOutput, ScrollingMovesRowsTwoTo24UpAndLeavesRow25) {
    HeadlessConsole h;
    fillRows(h.console);
    // The line end has to come from row 24, since from a higher row it would just move the cursor
    // down. The column makes no difference to the scroll.
    h.console.moveCursor(24, 5);
    h.console.newLine();
    for (int r = 1; r <= 22; ++r) {
        EXPECT_EQ(h.row(r), std::string(1, static_cast<char>('A' + r))) << r;
    }
    EXPECT_EQ(h.row(23), "X");
    EXPECT_EQ(h.row(24), "");
    EXPECT_EQ(h.row(25), "Y");
    // Pixels move with the text: row 24's pixels are all background now.
    for (int y = 23 * 8; y < 24 * 8; ++y) {
        for (int x = 0; x < 320; ++x) {
            ASSERT_EQ(h.console.screen().pixel(x, y), 0);
        }
    }
}

// A display that shows only part of the rows follows this one.
TEST(ConsoleOutput, TheRowInUseIsTheLastWrittenOrTypedOn) {
    HeadlessConsole h;
    // A reference to the console's own screen, so each check below sees the state after the latest
    // call without fetching it again.
    const Screen& screen = h.console.screen();
    EXPECT_EQ(screen.rowInUse, 1);
    printLineAt(h.console, 25, 1, "ROW 25");  // the line end lands on row 24, writing nothing
    EXPECT_EQ(screen.rowInUse, 25);
    h.console.moveCursor(3, 1);  // a move alone writes nothing
    EXPECT_EQ(screen.rowInUse, 25);
    h.console.printText("X");
    EXPECT_EQ(screen.rowInUse, 3);
    h.console.moveCursor(25, 10);
    // The empty line is queued before readLine asks for it, so the read has an answer to finish
    // with.
    h.platform.typeLine("");
    std::string reply;
    h.console.readLine("", reply);  // the prompt on row 25, then the mark there
    EXPECT_EQ(screen.rowInUse, 25);
    h.console.clearScreen();
    EXPECT_EQ(screen.rowInUse, 1);
}

// Tab stops lie at columns 1, 9, 17, 25 and 33, so a tab from column 12 goes to 17, and one from
// 33 or beyond runs to the end of the row and on to the next. Moves right and down stop at the
// last position of rows 24 and 25 instead of scrolling, and moves left and up stop at the top left
// and on row 1.
TEST(ConsoleOutput, ControlCodes) {
    struct Case {
        const char* name;
        int row, column;
        std::string text;
        int endRow, endColumn;
    };
    const std::vector<Case> cases = {
        {"tab from column 1", 3, 1, "\t", 3, 9},
        {"tab from column 9", 3, 9, "\t", 3, 17},
        {"tab from column 12", 3, 12, "\t", 3, 17},
        {"tab from column 33 goes to the end of the row", 3, 33, "\t", 4, 1},
        {"tab from column 36", 3, 36, "\t", 4, 1},
        {"line feed", 3, 7, "\n", 4, 1},
        {"carriage return", 3, 7, "\r", 4, 1},
        {"home", 9, 9, "\x0b", 1, 1},
        {"right", 3, 7, "\x1c", 3, 8},
        {"right from column 40", 3, 40, "\x1c", 4, 1},
        {"right stays on row 24", 24, 40, "\x1c", 24, 40},
        {"right stays on row 25", 25, 40, "\x1c", 25, 40},
        {"left", 3, 7, "\x1d", 3, 6},
        {"left from column 1", 3, 1, "\x1d", 2, 40},
        {"left at the top left", 1, 1, "\x1d", 1, 1},
        {"up", 3, 7, "\x1e", 2, 7},
        {"up on row 1", 1, 7, "\x1e", 1, 7},
        {"down", 3, 7, "\x1f", 4, 7},
        {"down on row 24", 24, 7, "\x1f", 24, 7},
        {"down on row 25", 25, 7, "\x1f", 25, 7},
    };
    for (const Case& c : cases) {
        HeadlessConsole h;
        // The cursor is placed first because the result depends on where the code is met. The code
        // goes through printText like ordinary text, with no separate call for it.
        h.console.moveCursor(c.row, c.column);
        h.console.printText(c.text);
        EXPECT_EQ(h.console.cursorRow(), c.endRow) << c.name;
        EXPECT_EQ(h.console.cursorColumn(), c.endColumn) << c.name;
    }
}

TEST(ConsoleOutput, BellFormFeedAndTabBlanks) {
    HeadlessConsole h;
    h.console.moveCursor(2, 1);
    // The literal is split because a hex escape takes in every hex digit that follows: written as
    // one piece, the 'C' would join the escape and give the single character 0x7C. The bell itself
    // takes up no cell, so the row reads "ABC".
    h.console.printText(
        "AB\x07"
        "C");
    EXPECT_EQ(h.row(2), "ABC");
    h.console.beep();
    // One tone comes from the bell inside the text and one from beep(). The count is asserted
    // because the checks after it index both entries.
    ASSERT_EQ(h.platform.tones().size(), 2u);
    EXPECT_EQ(h.platform.tones()[0].tone_hz, 800);
    // A second bell is queued after the first.
    EXPECT_EQ(h.platform.tones()[1].start - h.platform.tones()[0].start,
              std::chrono::milliseconds(h.platform.tones()[0].duration_ms));
    // Ten letters, then a tab from column 2 to column 9: seven blanks replace columns 2 to 8,
    // leaving one letter before them and two after.
    h.console.moveCursor(3, 1);
    h.console.printText("XXXXXXXXXX");
    h.console.moveCursor(3, 2);
    h.console.printText("\t");  // the tab writes blanks over columns 2..8
    EXPECT_EQ(h.row(3), "X       XX");
    // The form feed clears all 25 rows, row 25 included, unlike a scroll, and puts the cursor back
    // on row 1.
    h.console.printText("\x0c");
    EXPECT_EQ(h.console.cursorRow(), 1);
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(h.row(r), "");
    }
}

// A number that is not negative has a blank where the minus sign would stand, so 7 and -3 both
// take two characters. The blank that follows a printed number is not part of this text.
TEST(ConsoleOutput, NumberText) {
    EXPECT_EQ(numberText(7), " 7");
    EXPECT_EQ(numberText(0), " 0");
    EXPECT_EQ(numberText(-3), "-3");
    EXPECT_EQ(numberText(12), " 12");
    EXPECT_EQ(numberText(100), " 100");
    EXPECT_EQ(numberText(-9999999), "-9999999");
}

TEST(ConsoleOutput, GlyphPixelsUseTheTextColourAndABlankErasesTheCell) {
    HeadlessConsole h;
    h.console.clearScreen();
    h.console.drawPenPath(kFramePenColour);
    h.console.drawPenPath(kFramePath);
    const Screen& s = h.console.screen();
    // The rectangle (100,30)-(230,60) in colour 1, and nothing just outside it.
    for (int x = 100; x <= 230; ++x) {
        // Both ends of each side are included, so the corners are checked twice, once with the
        // horizontal lines and once with the vertical ones.
        EXPECT_EQ(s.pixel(x, 30), 1) << x;
        EXPECT_EQ(s.pixel(x, 60), 1) << x;
    }
    for (int y = 30; y <= 60; ++y) {
        EXPECT_EQ(s.pixel(100, y), 1) << y;
        EXPECT_EQ(s.pixel(230, y), 1) << y;
    }
    EXPECT_EQ(s.pixel(99, 30), 0);
    EXPECT_EQ(s.pixel(231, 60), 0);
    EXPECT_EQ(s.pixel(101, 31), 0);
    EXPECT_EQ(s.pixel(100, 29), 0);
    EXPECT_EQ(s.pixel(100, 61), 0);
    EXPECT_EQ(h.console.penX(), 100);
    EXPECT_EQ(h.console.penY(), 60);
    // Cells are 8 by 8 pixels and count from 1, while pixels count from 0. Pixel (100,30) is in
    // row 30/8+1 = 4, column 100/8+1 = 13, and the corner (230,60) is in row 8, column 29. Cell
    // (5,14) lies wholly inside the frame, so no line touches it.
    EXPECT_EQ(s.cell(4, 13).kind, CellKind::Pen);
    EXPECT_EQ(s.cell(8, 29).kind, CellKind::Pen);
    EXPECT_EQ(s.cell(5, 14).kind, CellKind::Empty);
    // A blank printed in cell (4, 13) erases the part of the corner in that cell.
    h.console.moveCursor(4, 13);
    h.console.printText(" ");
    for (int y = 24; y < 32; ++y) {
        for (int x = 96; x < 104; ++x) {
            EXPECT_EQ(s.pixel(x, y), 0);
        }
    }
    // The next cell begins at x 104, and the frame's top line goes on there, so the blank erased
    // its own cell and no more.
    EXPECT_EQ(s.pixel(104, 30), 1);
    // Printed text is in colour 3 on colour 0.
    h.console.moveCursor(12, 1);
    h.console.printText("H");
    // Row 12 covers y 88 to 95. The lower bound on lit pixels shows that a letter was really drawn
    // without tying the test to its exact shape.
    int lit = 0;
    for (int y = 88; y < 96; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int p = s.pixel(x, y);
            EXPECT_TRUE(p == 0 || p == 3);
            lit += p == 3;
        }
    }
    EXPECT_GT(lit, 8);
}

// The pen starts at (160,100). Colour 6 keeps its low two bits and becomes 2, an absent count
// moves one pixel to x 161, and d2 goes down to y 102. Later paths continue from where the
// previous one stopped, so these steps cannot be reordered.
TEST(ConsoleOutput, PenLanguage) {
    HeadlessConsole h;
    h.console.clearScreen();
    // Small letters, commas and semicolons, counts absent, colour masked to two bits.
    h.console.drawPenPath("c6;r,d2");
    const Screen& s = h.console.screen();
    EXPECT_EQ(s.pixel(160, 100), 2);
    EXPECT_EQ(s.pixel(161, 100), 2);
    EXPECT_EQ(s.pixel(161, 102), 2);
    EXPECT_EQ(h.console.penColour(), 2);
    // B affects only the next command; after a C it has no effect left.
    h.console.drawPenPath("BC3 R5");
    // Had B still been waiting after the colour change, the five steps from x 161 to 166 would
    // have left no line.
    EXPECT_EQ(s.pixel(166, 102), 3);
    // Lines leaving the plane draw only the part inside it; the pen goes on outside.
    h.console.drawPenPath("BL500 R400");
    // B moves the pen without drawing from x 166 to -334, and R400 then brings it to 66. The line
    // shows from x 0 on, so the position must not be clamped at the edge: a pen held at 0 would
    // end at 400.
    EXPECT_EQ(s.pixel(0, 102), 3);
    EXPECT_EQ(s.pixel(66, 102), 3);
    EXPECT_EQ(h.console.penX(), -334 + 400);
    // clearScreen puts the pen back in the centre.
    h.console.clearScreen();
    EXPECT_EQ(h.console.penX(), 160);
    EXPECT_EQ(h.console.penY(), 100);
}

// Positions outside rows 1 to 25 or columns 1 to 40 raise error 5 with step 100, and pen letters
// that are not accepted raise it with step 110. In "U5 Z3" the first command is valid, so the
// error comes from a later one.
TEST(ConsoleOutput, RunTimeErrors) {
    struct Case {
        const char* name;
        std::function<void(Console&)> call;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"row 26", [](Console& c) { c.moveCursor(26, 1); }, "Error 5  at pgm-ctr: 100 "},
        {"row 0", [](Console& c) { c.moveCursor(0, 1); }, "Error 5  at pgm-ctr: 100 "},
        {"column 41", [](Console& c) { c.moveCursor(1, 41); }, "Error 5  at pgm-ctr: 100 "},
        {"negative column", [](Console& c) { c.moveCursor(1, -2); }, "Error 5  at pgm-ctr: 100 "},
        {"unknown pen letter", [](Console& c) { c.drawPenPath("U5 Z3"); },
         "Error 5  at pgm-ctr: 110 "},
        {"unsupported pen letter", [](Console& c) { c.drawPenPath("E4"); },
         "Error 5  at pgm-ctr: 110 "},
        {"error 300 has no step", [](Console& c) { c.reportRunError(300, 7); }, "Error 300 "},
    };
    for (const Case& c : cases) {
        HeadlessConsole h;
        // The cursor stands in the middle of row 3, so the error line has to begin on a fresh row.
        // That is why it is looked for on row 4.
        h.console.moveCursor(3, 5);
        std::ostringstream err;
        h.console.setErrorStream(&err);
        try {
            // The call must leave by throwing ProgramExit; reaching the line after it counts as a
            // failure, and the checks that follow still run.
            c.call(h.console);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.exitStatus, exit_status::kRunError) << c.name;
        }
        EXPECT_EQ(err.str(), c.line + "\n") << c.name;
        // On the screen the line's closing blank is one more blank of the row.
        EXPECT_EQ(h.row(4) + " ", c.line) << c.name;
        EXPECT_TRUE(h.platform.closed()) << c.name;
    }
    // Row 25 and column 1 are allowed.
    HeadlessConsole ok;
    ok.console.moveCursor(25, 1);
    ok.console.moveCursor(1, 40);
}

// A window's picture goes when it is closed: the error line stays until the next key or quit
// request. Keys typed before the line appeared do not count as that key.
TEST(ConsoleOutput, ARunTimeErrorStaysOnAWindowUntilAKey) {
    using Due = HeadlessPlatform::Due;
    struct Case {
        const char* name;
        std::function<void(HeadlessPlatform&)> script;
        // How many times reportRunError has to block for input. Keys typed ahead add nothing,
        // since they are dropped without waiting, and a quit that is already there makes the wait
        // needless.
        long long blockingWaits;
    };
    const std::vector<Case> cases = {
        {"a key", [](HeadlessPlatform& p) { p.type("x"); }, 1},
        {"typed ahead, then a key",
         [](HeadlessPlatform& p) {
             p.type("ab", Due::Now);
             p.type("x");
         },
         1},
        {"the window closed", [](HeadlessPlatform& p) { p.requestQuit(); }, 1},
        {"a quit already waiting", [](HeadlessPlatform& p) { p.requestQuit(Due::Now); }, 0},
    };
    for (const Case& c : cases) {
        HeadlessConsole h;
        // This makes the headless platform behave like a window, whose picture is lost on closing,
        // and that is what makes the error report wait.
        h.platform.setPictureGoesWithClose(true);
        std::ostringstream err;
        h.console.setErrorStream(&err);
        c.script(h.platform);
        // The count is taken just before the call, so only waits made by the error report are
        // compared.
        const long long waitsBefore = h.platform.blockingWaitCount();
        EXPECT_THROW(h.console.reportRunError(75, 530), ProgramExit) << c.name;
        EXPECT_EQ(h.platform.blockingWaitCount() - waitsBefore, c.blockingWaits) << c.name;
        // Nothing may be left of the script: both the early keys and the one that ends the wait
        // have been used up.
        EXPECT_EQ(h.platform.scriptLeft(), 0u) << c.name;
        EXPECT_TRUE(h.platform.closed()) << c.name;
        EXPECT_EQ(err.str(), "Error 75  at pgm-ctr: 530 \n") << c.name;
        EXPECT_NE(h.platform.lastPresented().text().find("Error 75  at pgm-ctr: 530"),
                  std::string::npos)
            << c.name;
    }
}

// Opening again keeps the text and the cursor but resets the pen. "KEPT" fills columns 3 to 6, so
// the cursor stays at 7, while the pen goes from colour 2 at x 163 back to colour 3 at x 160.
TEST(ConsoleOutput, OpenConsoleKeepsTheScreenAtARestart) {
    HeadlessConsole h;
    h.console.moveCursor(7, 3);
    h.console.printText("KEPT");
    h.console.drawPenPath("C2 R3");
    h.console.openConsole();
    EXPECT_EQ(h.row(7), "  KEPT");
    EXPECT_EQ(h.console.cursorRow(), 7);
    EXPECT_EQ(h.console.cursorColumn(), 7);
    EXPECT_EQ(h.console.penColour(), 3);
    EXPECT_EQ(h.console.penX(), 160);
}

}  // namespace
}  // namespace talmiro
