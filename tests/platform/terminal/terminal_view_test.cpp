// Which rows a terminal of each size shows, and where.
#include "platform/terminal/terminal_view.h"

#include <gtest/gtest.h>

namespace talmiro {
namespace {

TEST(TerminalView, EachSizeShowsWhatFits) {
    struct Case {
        const char* name;
        int rows, columns, rowInUse;
        bool fits;
        int firstRow, rowCount, top, left;
    };
    // Screen rows count from 1, while top and left are offsets from 0. At 30x80 the margins are
    // (30 - 25) / 2 = 2 and (80 - 40) / 2 = 20. With 24 rows one screen row must go: the view
    // starts at row 1 until row 25 is in use, then it shows rows 2 to 25.
    const Case cases[] = {
        {"exactly the screen", 25, 40, 1, true, 1, 25, 0, 0},
        {"larger: centred", 30, 80, 25, true, 1, 25, 2, 20},
        {"80x24 while rows 1..24 are in use", 24, 80, 24, true, 1, 24, 0, 20},
        {"80x24 while row 25 is in use", 24, 80, 25, true, 2, 24, 0, 20},
        {"40x24, the smallest that shows the lesson", 24, 40, 1, true, 1, 24, 0, 0},
        {"one row short of 24", 23, 80, 1, false, 1, 0, 0, 0},
        {"one column short of 40", 25, 39, 1, false, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TerminalView view = terminalView(c.rows, c.columns, c.rowInUse);
        EXPECT_EQ(view.fits, c.fits);
        // For a size that does not fit, only the flag is checked; the other numbers in those rows
        // of the table are fillers.
        if (c.fits) {
            EXPECT_EQ(view.firstRow, c.firstRow);
            EXPECT_EQ(view.rowCount, c.rowCount);
            EXPECT_EQ(view.top, c.top);
            EXPECT_EQ(view.left, c.left);
        }
    }
}

}  // namespace
}  // namespace talmiro
