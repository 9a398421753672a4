#include "program/driver.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_platform.h"

namespace talmiro {
namespace {

using Due = HeadlessPlatform::Due;

std::string trimmed(const Console& console, int row) {
    std::string text = console.screen().rowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

struct DriverTest : ::testing::Test {
    HeadlessPlatform platform;
    Console console{platform};
    Program program{console};
};

TEST_F(DriverTest, TitleScreenWaitsForACapitalTAndIgnoresEverythingElse) {
    program.startProgram();
    EXPECT_EQ(program.state().hotkeyState, HotkeyState::Armed);
    platform.type("t");
    platform.pressScan(scan::Up);
    platform.type("\r x");
    platform.type("T");
    // Check the screen while the other keys are being ignored: after the first ignored key the
    // title is on the screen and stays exactly as it was.
    Screen titleScreen;
    bool seen = false;
    console.setPollHook([&] {
        program.pollHotkey();
        if (platform.scriptLeft() == 4 && !seen) {
            titleScreen = console.screen();
            seen = true;
        }
    });
    EXPECT_EQ(program.runPhase(Phase::Title), Phase::Login);
    ASSERT_TRUE(seen);
    EXPECT_EQ(titleScreen.rowText(5), "   TALMIRO" + std::string(30, ' '));
    EXPECT_EQ(titleScreen.rowText(9).substr(7, 33), kDefaultCreditLine);
    EXPECT_EQ(titleScreen.rowText(17).substr(0, 31), "  PLEASE PRESS <T> TO START ...");
    for (int r : {1, 2, 3, 4, 6, 7, 8, 10, 16, 18, 25}) {
        EXPECT_EQ(titleScreen.rowText(r), std::string(40, ' ')) << r;
    }
    EXPECT_EQ(platform.lastPresented().version, titleScreen.version);  // nothing changed
    // The title is cleared once T came; the loop slept between polls instead of spinning.
    EXPECT_EQ(trimmed(console, 5), "");
    EXPECT_LE(platform.blockingWaitCount(), 7);
}

TEST(Driver, TheCreditLineIsASetting) {
    HeadlessPlatform platform;
    Console console(platform);
    ProgramSettings settings;
    settings.creditLine = "MRS. OKAFOR'S CLASS 7B";
    Program program(console, settings);
    program.startProgram();
    platform.type("T");
    Screen shown;
    console.setPollHook([&] {
        shown = console.screen();
        program.pollHotkey();
    });
    program.runPhase(Phase::Title);
    EXPECT_EQ(shown.rowText(9).substr(0, 29), "       MRS. OKAFOR'S CLASS 7B");
}

TEST_F(DriverTest, TheHotkeyFiresOnceAndIsDeadUntilARestart) {
    program.startProgram();
    platform.pressScan(scan::F10);
    platform.pressScan(scan::ShiftF10);
    EXPECT_THROW(program.runPhase(Phase::Title), HotkeyFired);
    EXPECT_EQ(program.state().hotkeyState, HotkeyState::Fired);
    // Fired: presses are still withheld and recorded, but never acted on.
    platform.pressScan(scan::F10, Due::Now);
    platform.type("T");
    EXPECT_EQ(program.runPhase(Phase::Title), Phase::Login);
    EXPECT_EQ(program.state().hotkeyState, HotkeyState::Fired);
    // A press recorded before a restart never fires after it.
    platform.pressScan(scan::F10, Due::Now);
    EXPECT_EQ(console.pollKey(), "");
    program.state().saveState = SaveState::Saved;
    program.state().roster.studentCount = 1;
    program.restartProgram();
    EXPECT_EQ(program.state().hotkeyState, HotkeyState::Armed);
    EXPECT_EQ(program.state().saveState, SaveState::NothingEarned);
    EXPECT_EQ(program.state().roster.studentCount, 0);
    platform.type("T");
    EXPECT_EQ(program.runPhase(Phase::Title), Phase::Login);
    // After the restart the hotkey is live again.
    platform.pressScan(scan::AltF10);
    platform.type("T");
    EXPECT_THROW(program.runPhase(Phase::Title), HotkeyFired);
}

TEST_F(DriverTest, ARestartLeavesTheScreenAsItIs) {
    program.startProgram();
    console.moveCursor(12, 1);
    console.printText("1. RETURN TO DOS");
    program.restartProgram();
    EXPECT_EQ(trimmed(console, 12), "1. RETURN TO DOS");
    EXPECT_EQ(console.penColour(), 3);
}

TEST_F(DriverTest, WithoutTheHookArmedNothingFires) {
    // Before the start-up sequence has armed it, the hotkey state is Off.
    EXPECT_EQ(program.state().hotkeyState, HotkeyState::Off);
    program.pollHotkey();
}

}  // namespace
}  // namespace talmiro
