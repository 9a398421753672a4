#include "frame/console.h"
#include "frame/phases.h"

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
    Phase next;
};

constexpr Choice kChoices[] = {
    {"1", Phase::End},
    {"2", Phase::SkiGame},
    {"3", Phase::Restart},
    {"4", Phase::ScoreSaving},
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

Phase runTeachersMenu(RunState&, Console& console) {
    std::string reply;
    while (true) {
        showMenu(console);
        console.readLine("YOUR CHOICE: ", reply);
        // The reply is compared exactly: readLine has already dropped leading blanks and
        // everything from a comma on; a trailing blank makes it no choice.
        for (const Choice& choice : kChoices) {
            if (reply == choice.reply) {
                return choice.next;
            }
        }
    }
}

}  // namespace talmiro
