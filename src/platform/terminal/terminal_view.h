// Which of the 25 rows a terminal shows, and where. A terminal of 25 rows or more shows them all,
// centred. One of 24 rows (80x24 is most terminals' first size, and an SSH session's) shows 24
// of them, following the row in use: rows 1..24, or 2..25 while row 25 is written or typed on.
// Anything smaller cannot show the lesson.
#pragma once

namespace talmiro {

struct TerminalView {
    bool fits = false;  // false: too small, only the message to enlarge it is shown
    int firstRow = 1;   // the first of the screen's rows shown, 1-based
    int rowCount = 0;   // how many rows are shown
    int top = 0;        // the terminal's line (0-based) of `firstRow`
    int left = 0;       // the terminal's column (0-based) of column 1
};

TerminalView terminalView(int terminalRows, int terminalColumns, int rowInUse);

}  // namespace talmiro
