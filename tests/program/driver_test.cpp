#include "program/driver.h"

#include <gtest/gtest.h>

#include "support/started_program.h"

namespace talmiro {
namespace {

using Due = HeadlessPlatform::Due;
using testing::ProgramOptions;
using testing::screenShowing;
using testing::screenText;
using testing::StartedProgram;

struct DriverTest : ::testing::Test, StartedProgram {};

TEST_F(DriverTest, TitleScreenWaitsForACapitalTAndIgnoresEverythingElse) {
    EXPECT_EQ(program.hotkeyState(), HotkeyState::Armed);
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
    EXPECT_EQ(screenText(titleScreen), screenShowing({{5, "   TALMIRO"},
                                                      {9, std::string(7, ' ') + kDefaultCreditLine},
                                                      {17, "  PLEASE PRESS <T> TO START ..."}}));
    EXPECT_EQ(platform.lastPresented().version, titleScreen.version);  // nothing changed
    // The title is cleared once T came; the loop slept between polls instead of spinning.
    EXPECT_EQ(screen(), screenShowing({}));
    EXPECT_LE(platform.blockingWaitCount(), 7);
}

TEST(Driver, TheCreditLineIsASetting) {
    ProgramOptions options;
    options.program.creditLine = "MRS. OKAFOR'S CLASS 7B";
    StartedProgram run(options);
    run.platform.type("T");
    Screen shown;
    run.console.setPollHook([&] {
        shown = run.console.screen();
        run.program.pollHotkey();
    });
    run.program.runPhase(Phase::Title);
    EXPECT_EQ(testing::screenRow(shown, 9), "       MRS. OKAFOR'S CLASS 7B");
}

TEST_F(DriverTest, TheHotkeyFiresOnceAndIsDeadUntilARestart) {
    platform.pressScan(scan::F10);
    platform.pressScan(scan::ShiftF10);
    EXPECT_THROW(program.runPhase(Phase::Title), HotkeyFired);
    EXPECT_EQ(program.hotkeyState(), HotkeyState::Fired);
    // Fired: presses are still withheld and recorded, but never acted on.
    platform.pressScan(scan::F10, Due::Now);
    platform.type("T");
    EXPECT_EQ(program.runPhase(Phase::Title), Phase::Login);
    EXPECT_EQ(program.hotkeyState(), HotkeyState::Fired);
    // A press recorded before a restart never fires after it.
    platform.pressScan(scan::F10, Due::Now);
    EXPECT_EQ(console.pollKey(), "");
    program.state().saveState = SaveState::Saved;
    program.state().roster.studentCount = 1;
    program.restartProgram();
    EXPECT_EQ(program.hotkeyState(), HotkeyState::Armed);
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
    console.moveCursor(12, 1);
    console.printText("1. RETURN TO DOS");
    program.restartProgram();
    EXPECT_EQ(screen(), screenShowing({{12, "1. RETURN TO DOS"}}));
    EXPECT_EQ(console.penColour(), 3);
}

TEST(Driver, BeforeTheStartUpSequenceNothingFires) {
    ProgramOptions options;
    options.start = false;
    StartedProgram run(options);
    EXPECT_EQ(run.program.hotkeyState(), HotkeyState::Off);
    run.console.armHotkey();
    run.platform.pressScan(scan::F10, Due::Now);
    EXPECT_EQ(run.console.pollKey(), "");
    run.program.pollHotkey();
    EXPECT_EQ(run.program.hotkeyState(), HotkeyState::Off);
}

}  // namespace
}  // namespace talmiro
