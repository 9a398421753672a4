/*
 * Prints the current student's name and score on one row, taking both student and row from the
 * roster, which callers set first.
 */
#include "lessons/status_line.h"

#include "console/console.h"
#include "data/roster.h"

namespace talmiro {

void showStatusLine(const StudentRoster& roster, Console& console) {
    // Students count from 1, so 0 is refused as well, ahead of the array access.
    if (roster.currentStudent < 1 || roster.currentStudent > kRosterCapacity) {
        console.reportRunError(kErrorIllegalCall, step::StatusLine);
    }
    const Student& student = roster.students[roster.currentStudent];
    printLineAt(console, roster.statusRow, 1, student.loginName);
    console.moveCursor(roster.statusRow, 16);
    console.printText("SCORE:");
    console.printNumber(student.score);
    console.newLine();
}

}  // namespace talmiro
