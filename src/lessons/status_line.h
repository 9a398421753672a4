// The status line: the current student's login name and score, as the drill and the review
// show it.
#pragma once

namespace talmiro {

struct StudentRoster;
class Console;

// The status line of student `currentStudent` on row `statusRow`.
void showStatusLine(const StudentRoster& roster, Console& console);

}  // namespace talmiro
