#include "teacher/teachers_menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "support/headless_console.h"

namespace talmiro::testing {
namespace {

TEST(TeachersMenu, ShowsTheFourChoicesAndAsksOnRow21) {
    HeadlessConsole hc;
    hc.console.printText("LEFT OVER");
    hc.platform.typeLine("1");
    EXPECT_EQ(runTeachersMenu(hc.console), TeachersChoice::EndProgram);
    EXPECT_EQ(hc.screen(), screenShowing({{5, "TEACHER'S MENU"},
                                          {12, "1. RETURN TO DOS"},
                                          {14, "2. PLAY!"},
                                          {16, "3. RUN THIS PROGRAM AGAIN"},
                                          {18, "4. SAVE SCORES"},
                                          {21, "YOUR CHOICE: ? 1"}}));
}

TEST(TeachersMenu, OnlyAnExactChoiceEndsTheMenu) {
    struct Case {
        std::vector<std::string> replies;
        TeachersChoice next;
    };
    const Case cases[] = {
        {{"1"}, TeachersChoice::EndProgram},
        {{"2"}, TeachersChoice::SkiAgain},
        {{"3"}, TeachersChoice::Restart},
        {{"4"}, TeachersChoice::SaveScores},
        {{"  1"}, TeachersChoice::EndProgram},    // leading blanks are dropped by the line input
        {{"4,x"}, TeachersChoice::SaveScores},    // so is everything from a comma on
        {{"1 ", "2"}, TeachersChoice::SkiAgain},  // a trailing blank is kept: no choice
        {{"", "5", "0", "12", "one", "3"}, TeachersChoice::Restart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replies.front());
        HeadlessConsole hc;
        int draws = 0;
        hc.console.setPollHook([&] {
            if (hc.console.cursorRow() == 1 && hc.row(5) != "TEACHER'S MENU") {
                ++draws;  // the cleared screen before the menu's heading
            }
        });
        for (const std::string& reply : c.replies) {
            hc.platform.typeLine(reply);
        }
        EXPECT_EQ(runTeachersMenu(hc.console), c.next);
        EXPECT_EQ(hc.platform.scriptLeft(), 0u);
        // Each reply that was no choice redrew the menu on a cleared screen.
        EXPECT_EQ(hc.row(21), "YOUR CHOICE: ? " + c.replies.back());
        EXPECT_EQ(hc.row(22), "");
        EXPECT_EQ(hc.row(5), "TEACHER'S MENU");
        EXPECT_GE(draws, static_cast<int>(c.replies.size()));
    }
}

}  // namespace
}  // namespace talmiro::testing
