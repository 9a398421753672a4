/*
 * Sets the number of students to one and leaves the names, scores and current student of the
 * roster as they are; the status line draws nothing, and neither function uses the console.
 */
#include "data/roster.h"
#include "frame/console.h"
#include "frame/run_state.h"

namespace talmiro {
void loginStudents(RunState& state, Console&) {
    state.roster.studentCount = 1;
}
void showStatusLine(RunState&, Console&) {}
}  // namespace talmiro
