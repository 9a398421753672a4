/*
 * Places the text screen on a terminal, centred where there is room to spare.
 */
#include "platform/terminal/terminal_view.h"

#include "console/screen.h"

namespace talmiro {

TerminalView terminalView(int terminalRows, int terminalColumns, int rowInUse) {
    TerminalView view;
    if (terminalColumns < kTextColumns || terminalRows < kTextRows - 1) {
        return view;
    }
    view.fits = true;
    // 80 columns leave 40 over, so the screen starts at column 20; an odd remainder goes to the
    // right.
    view.left = (terminalColumns - kTextColumns) / 2;
    if (terminalRows >= kTextRows) {
        view.rowCount = kTextRows;
        view.top = (terminalRows - kTextRows) / 2;
    } else {
        view.rowCount = kTextRows - 1;
        view.firstRow = rowInUse == kTextRows ? 2 : 1;
    }
    return view;
}

}  // namespace talmiro
