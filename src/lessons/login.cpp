#include "lessons/login.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "data/roster.h"

namespace talmiro {

namespace {

constexpr std::size_t kLoginNameLength = 8;
constexpr std::string_view kSections[] = {"OPA", "OPB", "OPC", "OPD", "OPE", "OPF"};

bool isSection(std::string_view reply) {
    for (std::string_view section : kSections) {
        if (reply == section) {
            return true;
        }
    }
    return false;
}

// The reply goes straight into the roster: the line input stores it before its closing poll
// point, so an F10 press made while typing leaves the roster holding exactly what was typed.
void askLoginName(Console& console, Student& student) {
    for (;;) {
        console.clearScreen();
        printLineAt(console, 10, 2, "WRITE YOUR LOGIN NAME, PLEASE.");
        printLineAt(console, 12, 1, "FOR EXAMPLE: TORBEK.03");
        console.readLine("", student.loginName);
        if (!student.loginName.empty()) {
            break;
        }
        console.beep();
        console.newLine();
    }
    if (student.loginName.size() > kLoginNameLength) {
        student.loginName.resize(kLoginNameLength);
    }
}

// Anything but one of the six sections, exactly as written, brings the screen back silently.
void askSection(Console& console, Student& student, int index) {
    do {
        console.clearScreen();
        console.moveCursor(10, 2);
        console.printText("WRITE YOUR SECTION ");
        console.printNumber(index);
        console.printText(" (OPA, OPB ...)");
        console.newLine();
        console.readLine("", student.section);
    } while (!isSection(student.section));
}

}  // namespace

void loginStudents(StudentRoster& roster, Console& console) {
    // Room for more is kept, but one student logs in per run.
    roster.studentCount = 1;
    for (int i = 1; i <= roster.studentCount; ++i) {
        askLoginName(console, roster.students[i]);
        askSection(console, roster.students[i], i);
    }
    console.clearScreen();
    for (int i = 1; i <= roster.studentCount; ++i) {
        console.printText(roster.students[i].loginName);
        console.newLine();
    }
}

}  // namespace talmiro
