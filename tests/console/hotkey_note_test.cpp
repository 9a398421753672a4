// The console tells the display when F10 was taken during a line input, where it acts only
// after Return; anywhere else F10 acts at the next poll point and needs no word.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/headless_console.h"

namespace talmiro {
namespace {

using Due = HeadlessPlatform::Due;
using testing::HeadlessConsole;
using namespace std::chrono_literals;

TEST(HotkeyNote, OnlyForAnArmedF10DuringALineInput) {
    struct Case {
        const char* name;
        bool arm;
        std::function<void(HeadlessConsole&)> run;
        long long notes;
    };
    const std::vector<Case> cases = {
        {"F10 while a name is typed", true,
         [](HeadlessConsole& h) {
             h.platform.type("AN");
             h.platform.pressScan(scan::F10);
             h.platform.typeLine("NA");
             std::string name;
             h.console.readLine("NAME", name);
         },
         1},
        {"F10 while a number is typed", true,
         [](HeadlessConsole& h) {
             h.platform.pressScan(scan::F10);
             h.platform.typeLine("2");
             double number = 0;
             h.console.readNumber("", number);
         },
         1},
        {"F10 during a pause", true,
         [](HeadlessConsole& h) {
             h.platform.pressAt(1000us, scanKey(scan::F10));
             h.console.pause(100);
         },
         0},
        {"F10 while keys are polled", true,
         [](HeadlessConsole& h) {
             h.platform.pressScan(scan::F10);
             h.platform.type("x");
             while (h.console.pollKey() != "x") {
                 h.console.waitForKey();
             }
         },
         0},
        {"F10 waiting before the line input began", true,
         [](HeadlessConsole& h) {
             h.platform.pressScan(scan::F10, Due::Now);
             h.platform.typeLine("A");
             std::string reply;
             h.console.readLine("", reply);
         },
         0},
        {"F10 once the hotkey has fired: nothing is to follow", true,
         [](HeadlessConsole& h) {
             h.console.setHotkeyState(HotkeyState::Fired);
             h.platform.pressScan(scan::F10);
             h.platform.typeLine("1");
             std::string reply;
             h.console.readLine("", reply);
         },
         0},
        {"F10 before the hotkey is armed is a key of the line", false,
         [](HeadlessConsole& h) {
             h.platform.pressScan(scan::F10);
             h.platform.typeLine("A");
             std::string reply;
             h.console.readLine("", reply);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessConsole h;
        if (c.arm) {
            h.console.armHotkey();
            h.console.setHotkeyState(HotkeyState::Armed);
        }
        c.run(h);
        EXPECT_EQ(h.platform.hotkeyWaitNotes(), c.notes);
    }
}

// Once F10 has acted in a run, presses are still captured but act on nothing until a restart:
// nothing waits for the Return, and the display is told nothing.
TEST(HotkeyNote, NoneOnceTheHotkeyHasFired) {
    HeadlessConsole h;
    h.console.armHotkey();
    h.console.setHotkeyState(HotkeyState::Fired);
    h.platform.pressScan(scan::F10);
    h.platform.typeLine("2");
    std::string reply;
    h.console.readLine("", reply);
    EXPECT_EQ(reply, "2");
    EXPECT_EQ(h.platform.hotkeyWaitNotes(), 0);
}

}  // namespace
}  // namespace talmiro
