// The terminal is sent what changed since its last picture, at the place the view puts it.
#include "platform/terminal/cell_diff.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace talmiro {
namespace {

// Turns a row and column counted from 1 into an index into the picture, which is stored row after
// row. With 40 columns, at(3, 5) is 2 * 40 + 4 = 84.
std::size_t at(int row, int column) {
    return (row - 1) * kTextColumns + (column - 1);
}

CellLook letter(char32_t c) {
    return CellLook{c, false, false};
}

const TerminalView kWhole = terminalView(25, 40, 1);     // all 25 rows at (0, 0)
// The 25 by 40 picture sits in the middle: (30 - 25) / 2 = 2 lines down and (80 - 40) / 2 = 20
// columns in.
const TerminalView kCentred = terminalView(30, 80, 1);   // rows 1..25 at (2, 20)
// With 24 lines one row has to be left out, and the third argument decides which: 24 drops row 25,
// and 25 drops row 1.
const TerminalView kUpper24 = terminalView(24, 80, 24);  // rows 1..24
const TerminalView kLower24 = terminalView(24, 80, 25);  // rows 2..25

TEST(ShownCells, SendsOnlyWhatChangedWhereTheViewShowsIt) {
    struct Case {
        const char* name;
        TerminalView before;
        // Gets the record of what was sent as well as the picture, because losing the screen's
        // content changes the record alone.
        std::function<void(CellLooks&, ShownCells&)> change;
        TerminalView after;
        bool eraseFirst;
        std::vector<CellChange> cells;  // when not the whole view
        std::size_t count;
    };
    const std::vector<Case> cases = {
        {"nothing changed: nothing sent",
         kWhole,
         [](CellLooks&, ShownCells&) {},
         kWhole,
         false,
         {},
         0},
        {"one letter",
         kWhole,
         [](CellLooks& w, ShownCells&) { w[at(3, 5)] = letter('A'); },
         kWhole,
         false,
         {{2, 4, letter('A')}},
         1},
        {"the line input's mark on a cell",
         kCentred,
         [](CellLooks& w, ShownCells&) { w[at(13, 3)].reverse = true; },
         kCentred,
         false,
         {{2 + 12, 20 + 2, CellLook{U' ', false, true}}},
         1},
        {"a pen line and a letter, in screen order",
         kWhole,
         [](CellLooks& w, ShownCells&) {
             // Written in the opposite order to the expected list, so the case fails if changes
             // come out in the order they were made.
             w[at(20, 40)] = letter('Z');
             w[at(1, 1)] = CellLook{U'\u2500', true, false};
         },
         kWhole,
         false,
         {{0, 0, CellLook{U'\u2500', true, false}}, {19, 39, letter('Z')}},
         2},
        {"row 25 changes where a 24-row terminal shows rows 1..24: not sent",
         kUpper24,
         [](CellLooks& w, ShownCells&) { w[at(25, 1)] = letter('Q'); },
         kUpper24,
         false,
         {},
         0},
        {"the 24-row view moves to rows 2..25: all of it again",
         kUpper24,
         [](CellLooks&, ShownCells&) {},
         kLower24,
         true,
         {},
         24 * 40},
        {"the content lost (a resize): all of it again",
         kWhole,
         [](CellLooks&, ShownCells& s) { s.forget(); },
         kWhole,
         true,
         {},
         25 * 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellLooks wanted{};
        ShownCells shown;
        // Brings the record up to the picture in the `before` view, so that the second update
        // shows the effect of c.change and the view switch alone.
        const CellUpdate first = shown.update(wanted, c.before);
        EXPECT_TRUE(first.eraseFirst);  // nothing is known of a new terminal
        EXPECT_EQ(first.cells.size(), static_cast<std::size_t>(c.before.rowCount) * kTextColumns);
        c.change(wanted, shown);
        const CellUpdate update = shown.update(wanted, c.after);
        EXPECT_EQ(update.eraseFirst, c.eraseFirst);
        EXPECT_EQ(update.cells.size(), c.count);
        // A whole view is checked by its count only; where its cells land is the next test's
        // matter.
        if (!c.eraseFirst) {
            EXPECT_EQ(update.cells, c.cells);
        }
        // Once sent, the same picture sends nothing more.
        EXPECT_TRUE(shown.update(wanted, c.after).cells.empty());
    }
}

TEST(ShownCells, AWholeViewIsPlacedRowByRow) {
    CellLooks wanted{};
    wanted[at(2, 1)] = letter('B');
    wanted[at(25, 40)] = letter('E');
    ShownCells shown;
    const CellUpdate update = shown.update(wanted, kLower24);
    ASSERT_EQ(update.cells.size(), 24u * 40);
    EXPECT_EQ(update.cells.front(), (CellChange{0, 20, letter('B')}));  // row 2 on line 0
    EXPECT_EQ(update.cells.back(), (CellChange{23, 59, letter('E')}));
}

}  // namespace
}  // namespace talmiro
