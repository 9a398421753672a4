// The login dialogue: a login name and a class section for every student, then the list of
// names.
#pragma once

namespace talmiro {

struct StudentRoster;
class Console;

void loginStudents(StudentRoster& roster, Console& console);

}  // namespace talmiro
