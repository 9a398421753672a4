// The student roster: who is taking the lesson, and their scores.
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

}  // namespace talmiro
