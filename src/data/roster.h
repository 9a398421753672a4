// The student roster, the login dialogue and the status line.
#pragma once

#include <array>
#include <string>

namespace talmiro {

struct Student {
    std::string loginName;
    std::string section;
    long long score = 0;
};

constexpr int kRosterCapacity = 10;

struct StudentRoster {
    std::array<Student, kRosterCapacity + 1> students{};  // index 1..10
    int studentCount = 0;
    int currentStudent = 0;
    int statusRow = 0;
};

class Console;

// The login dialogue for every student, then the list of names.
void loginStudents(StudentRoster& roster, Console& console);
// The status line of student `currentStudent` on row `statusRow`.
void showStatusLine(const StudentRoster& roster, Console& console);

}  // namespace talmiro
