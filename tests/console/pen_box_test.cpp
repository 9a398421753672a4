/*
 * Checks how pen strokes, kept as pixels, are shown as one character per 8 by 8 cell. The tests
 * climb in steps: from the links of a cell to its box character, from pixels set by hand to the
 * character of a cell, and from paths drawn by a real console to the finished look with its pen
 * and mark flags. Pixels count from 0 but rows and columns from 1, so pixel 8 lies in cell 2. A
 * cell's kind matters as much as its pixels, since a printed character takes the cell away from
 * the pen.
 */
#include "console/pen_box.h"

#include <gtest/gtest.h>

#include <string>

#include "console/cell_look.h"
#include "console/console.h"
#include "console/pc_charset.h"
#include "lessons/word_screen.h"

namespace talmiro {
namespace {

// Enough of a platform for a console that only draws.
class DrawingOnlyPlatform : public Platform {
public:
    void present(const Screen&) override {}
    // Reports no input at once instead of blocking, so a console on this platform must not be
    // asked to read a key.
    bool waitForInput(std::optional<Instant>) override { return false; }
    void takeInput(InputSink&) override {}
    void playTone(int, int) override {}
    void finishTones() override {}
    // The clock stands still, so code that waits for a later time would never see it come.
    Instant now() override { return Instant{}; }
    LocalTime localTime() override { return {}; }
    void close() override {}
};

constexpr char32_t kHorizontal = U'\u2500';
constexpr char32_t kVertical = U'\u2502';
constexpr char32_t kTopLeft = U'\u250c';
constexpr char32_t kTopRight = U'\u2510';
constexpr char32_t kBottomLeft = U'\u2514';
constexpr char32_t kBottomRight = U'\u2518';

TEST(PenBoxTest, BoxCharacterForEveryCombinationOfLinks) {
    struct Case {
        bool up, down, left, right;
        char32_t expected;
    };
    // All 16 combinations of the four links. A single link already gives the full line character,
    // not a half line, so a stroke that ends in a cell looks the same as one that passes through.
    const Case cases[] = {
        {false, false, false, false, U' '},       {true, false, false, false, kVertical},
        {false, true, false, false, kVertical},   {true, true, false, false, kVertical},
        {false, false, true, false, kHorizontal}, {false, false, false, true, kHorizontal},
        {false, false, true, true, kHorizontal},  {false, true, false, true, kTopLeft},
        {false, true, true, false, kTopRight},    {true, false, false, true, kBottomLeft},
        {true, false, true, false, kBottomRight}, {true, true, false, true, U'\u251c'},
        {true, true, true, false, U'\u2524'},     {false, true, true, true, U'\u252c'},
        {true, false, true, true, U'\u2534'},     {true, true, true, true, U'\u253c'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boxCharacter(PenLinks{c.up, c.down, c.left, c.right}), c.expected)
            << "up " << c.up << " down " << c.down << " left " << c.left << " right " << c.right;
    }
}

// A screen with pen pixels set along a path of (x, y) points and their cells marked as pen
// cells, the way the console leaves them.
class PenScreen {
public:
    // Fills the whole rectangle between the two points, so only a horizontal or vertical call
    // gives a line one pixel wide. The ends may come in either order, but both must lie inside the
    // plane, as nothing is clipped here.
    void line(int x0, int y0, int x1, int y1) {
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
            for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
                screen.pixels[y * kPlaneWidth + x] = ColourCyan;
                // Pixels alone are not enough: the cell must also be marked as a pen cell. For x =
                // 15 the column is 15 / 8 + 1 = 2.
                screen.cell(y / kCellSize + 1, x / kCellSize + 1).kind = CellKind::Pen;
            }
        }
    }
    char32_t at(int row, int column) const { return penCellCharacter(screen, row, column); }

    Screen screen;
};

TEST(PenBoxTest, LinesAtAnyOffsetInsideTheirCells) {
    // Cell (2, 2) covers x 8..15, y 8..15.
    struct Case {
        const char* what;
        int x0, y0, x1, y1;
        int row, column;
        char32_t expected;
    };
    // Strokes on a border row or column must not link to an empty neighbour: the line at y = 8
    // touches the cell above, yet stays a plain horizontal and gets no upward arm. Strokes that
    // reach no neighbour take the character of their own direction, and a single pixel becomes a
    // middle dot.
    const Case cases[] = {
        {"horizontal through a cell", 0, 11, 23, 11, 2, 2, kHorizontal},
        {"horizontal on the cell's top pixel row", 0, 8, 23, 8, 2, 2, kHorizontal},
        {"vertical on the cell's right pixel column", 15, 0, 15, 23, 2, 2, kVertical},
        {"vertical on the cell's left pixel column", 8, 0, 8, 23, 2, 2, kVertical},
        {"line ending inside the cell", 0, 11, 11, 11, 2, 2, kHorizontal},
        {"line starting on the cell's first pixel", 8, 11, 23, 11, 2, 2, kHorizontal},
        {"short stroke inside one cell", 9, 10, 13, 10, 2, 2, kHorizontal},
        {"short upright stroke inside one cell", 12, 9, 12, 14, 2, 2, kVertical},
        {"one dot", 12, 12, 12, 12, 2, 2, U'\u00b7'},
    };
    for (const Case& c : cases) {
        // A fresh screen for each case, since strokes left from an earlier one would add links.
        PenScreen pen;
        pen.line(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(pen.at(c.row, c.column), c.expected) << c.what;
    }
}

TEST(PenBoxTest, CornersAndCrossingsOfTwoLines) {
    // The three strokes share one screen, because the characters come from their combined links.
    // Cell (2, 3) covers x 16..23 and y 8..15, so the lines at y = 12 and x = 20 both run through
    // it and link all four sides.
    PenScreen pen;
    pen.line(12, 12, 30, 12);  // from inside (2,2) to the right
    pen.line(12, 12, 12, 30);  // and down: a top-left corner in (2,2)
    pen.line(20, 0, 20, 30);   // crossing the first line in (2,3)
    EXPECT_EQ(pen.at(2, 2), kTopLeft);
    EXPECT_EQ(pen.at(2, 3), U'\u253c');
    EXPECT_EQ(pen.at(3, 2), kVertical);
}

TEST(PenBoxTest, APrintedNeighbourDoesNotJoinTheLine) {
    PenScreen pen;
    pen.line(0, 11, 23, 11);
    // A character printed over the right part: its glyph may light the border column.
    Cell& printed = pen.screen.cell(2, 3);
    // Only the kind changes; the pixels set by the line stay lit. The right link of cell (2, 2)
    // must therefore go because of the neighbour's kind, leaving just the left one.
    printed.kind = CellKind::Character;
    printed.code = 'X';
    EXPECT_EQ(penLinks(pen.screen, 2, 2), (PenLinks{false, false, true, false}));
}

// The drill's frame, drawn by the console itself.
Screen drillFrame() {
    // Platform and console live only in this function, so the screen is returned by value to
    // outlast them.
    DrawingOnlyPlatform platform;
    Console console(platform);
    console.openConsole();
    console.clearScreen();
    console.drawPenPath(kFramePenColour);
    console.drawPenPath(kFramePath);
    return console.screen();
}

TEST(PenBoxTest, TheDrillFrameIsABoxAroundTheWord) {
    const Screen screen = drillFrame();
    std::u32string shown;
    // The range reaches one cell beyond the frame on every side, which covers rows 4 to 8 and
    // columns 13 to 29, so a stray stroke just outside would show up too.
    for (int row = 3; row <= 9; ++row) {
        for (int column = 12; column <= 30; ++column) {
            shown += cellLook(screen, row, column).character;
        }
        shown += U'\n';
    }
    const std::u32string expected =
        U"                   \n"
        U" ┌───────────────┐ \n"
        U" │               │ \n"
        U" │               │ \n"
        U" │               │ \n"
        U" └───────────────┘ \n"
        U"                   \n";
    EXPECT_EQ(shown, expected);
    // The pen flag belongs to cells with a stroke, not to the area the frame encloses: (4, 13) is
    // the corner, (6, 20) lies inside.
    EXPECT_TRUE(cellLook(screen, 4, 13).pen);
    EXPECT_FALSE(cellLook(screen, 6, 20).pen);
}

TEST(PenBoxTest, ABlankPrintedOverACornerLeavesTheEdgeNextToIt) {
    DrawingOnlyPlatform platform;
    Console console(platform);
    console.openConsole();
    console.clearScreen();
    console.drawPenPath(kFramePenColour);
    console.drawPenPath(kFramePath);
    // Row 4, column 13 is the frame's top-left corner. Printing even a blank there replaces the
    // pen cell.
    console.moveCursor(4, 13);
    console.printText(" ");
    const Screen& screen = console.screen();
    EXPECT_EQ(cellLook(screen, 4, 13), (CellLook{U' ', false, false}));
    // Each neighbour loses its link to the corner but keeps the one leading away from it, and one
    // link is enough for the full line character.
    EXPECT_EQ(cellLook(screen, 4, 14).character, kHorizontal);
    EXPECT_EQ(cellLook(screen, 5, 13).character, kVertical);
}

TEST(CellLookTest, CharactersPenAndMark) {
    Screen screen;
    screen.cell(1, 1) = Cell{CellKind::Character, 'A'};
    screen.cell(1, 2) = Cell{CellKind::Character, 1};    // the PC smiley
    screen.cell(1, 3) = Cell{CellKind::Character, 219};  // full block
    // The mark is held once for the screen, as a row and column, not in the cells. Cell (2, 5) is
    // otherwise empty, so it must look blank with only the mark flag set, and its neighbour (2, 6)
    // must stay unmarked.
    screen.markRow = 2;
    screen.markColumn = 5;
    EXPECT_EQ(cellLook(screen, 1, 1), (CellLook{U'A', false, false}));
    EXPECT_EQ(cellLook(screen, 1, 2).character, pcToUnicode(1));
    EXPECT_EQ(cellLook(screen, 1, 3).character, pcToUnicode(219));
    EXPECT_EQ(cellLook(screen, 2, 5), (CellLook{U' ', false, true}));
    EXPECT_EQ(cellLook(screen, 2, 6), (CellLook{U' ', false, false}));
}

}  // namespace
}  // namespace talmiro
