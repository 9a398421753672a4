#include "teacher/teachers_menu.h"

#include "console/console.h"

namespace talmiro {

namespace {

struct MenuLine {
    int row;
    const char* text;
};

constexpr MenuLine kMenuLines[] = {
    {5, "TEACHER'S MENU"},  {12, "1. RETURN TO DOS"},
    {14, "2. PLAY!"},       {16, "3. RUN THIS PROGRAM AGAIN"},
    {18, "4. SAVE SCORES"},
};

struct Choice {
    const char* reply;
    TeachersChoice choice;
};

constexpr Choice kChoices[] = {
    {"1", TeachersChoice::EndProgram},
    {"2", TeachersChoice::SkiAgain},
    {"3", TeachersChoice::Restart},
    {"4", TeachersChoice::SaveScores},
};

void showMenu(Console& console) {
    console.clearScreen();
    for (const MenuLine& line : kMenuLines) {
        printLineAt(console, line.row, 1, line.text);
    }
    console.newLine();
    console.newLine();
}

}  // namespace

TeachersChoice runTeachersMenu(Console& console) {
    std::string reply;
    while (true) {
        showMenu(console);
        console.readLine("YOUR CHOICE: ", reply);
        // The reply is compared exactly: readLine has already dropped leading blanks and
        // everything from a comma on; a trailing blank makes it no choice.
        for (const Choice& choice : kChoices) {
            if (reply == choice.reply) {
                return choice.choice;
            }
        }
    }
}

}  // namespace talmiro
