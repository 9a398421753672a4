#include "lessons/login.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/roster.h"
#include "lessons/status_line.h"
#include "support/headless_console.h"
#include "support/started_program.h"

namespace talmiro {
namespace {

using Due = HeadlessPlatform::Due;
using testing::HeadlessConsole;
using testing::screenShowing;
using testing::StartedProgram;

constexpr const char* kSectionLine = " WRITE YOUR SECTION  1  (OPA, OPB ...)";

// A login run directly on a console; replies are typed at the prompts in order.
struct Login {
    HeadlessConsole h;
    StudentRoster roster;

    explicit Login(const std::vector<std::string>& replies) {
        h.console.armHotkey();
        for (const std::string& reply : replies) {
            h.platform.typeLine(reply);
        }
    }
    void run() { loginStudents(roster, h.console); }
    // Runs until the script is used up, leaving the dialogue waiting at its next prompt.
    void runUntilWaiting() { EXPECT_THROW(run(), ScriptExhausted); }
    const Student& student() const { return roster.students[1]; }
};

TEST(Login, NameScreenLayout) {
    Login login({});
    login.runUntilWaiting();
    EXPECT_EQ(login.roster.studentCount, 1);
    EXPECT_EQ(login.h.screen(), screenShowing({{10, " WRITE YOUR LOGIN NAME, PLEASE."},
                                               {12, "FOR EXAMPLE: TORBEK.03"},
                                               {13, "?"}}));
}

TEST(Login, SectionScreenShowsTheStudentNumberBetweenTwoBlanks) {
    Login login({"ANNA"});
    login.runUntilWaiting();
    // The name screen is gone.
    EXPECT_EQ(login.h.screen(), screenShowing({{10, kSectionLine}, {11, "?"}}));
}

TEST(Login, NamesAreKeptOrCutToEightCharacters) {
    struct Case {
        std::string typed;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"ANNA", "ANNA"},
        {"TORBEK.03", "TORBEK.0"},
        {"ABCDEFGH", "ABCDEFGH"},
        {"  .-!", ".-!"},  // the line input drops the leading blanks; the rest is not examined
    };
    for (const Case& c : cases) {
        Login login({c.typed, "OPB"});
        login.run();
        EXPECT_EQ(login.student().loginName, c.stored) << c.typed;
        EXPECT_EQ(login.student().section, "OPB") << c.typed;
        EXPECT_TRUE(login.h.platform.tones().empty()) << c.typed;
    }
}

TEST(Login, EmptyNameBeepsAndAsksAgain) {
    Login login({""});
    login.runUntilWaiting();
    EXPECT_EQ(login.h.platform.tones().size(), 1u);
    EXPECT_EQ(login.h.screen(), screenShowing({{10, " WRITE YOUR LOGIN NAME, PLEASE."},
                                               {12, "FOR EXAMPLE: TORBEK.03"},
                                               {13, "?"}}));

    Login twice({"", "", "ANNA", "OPA"});
    twice.run();
    EXPECT_EQ(twice.h.platform.tones().size(), 2u);
    EXPECT_EQ(twice.student().loginName, "ANNA");
}

TEST(Login, OnlyTheSixSectionsAreAccepted) {
    for (const std::string reply : {"opa", "OPG", "OP", "OPA.", "", "OPA ", "OPAA"}) {
        SCOPED_TRACE("reply \"" + reply + "\"");
        Login login({"ANNA", reply});
        login.runUntilWaiting();
        // Back on a fresh section screen, silently; the name is not asked again.
        EXPECT_EQ(login.h.screen(), screenShowing({{10, kSectionLine}, {11, "?"}}));
        EXPECT_TRUE(login.h.platform.tones().empty());
        EXPECT_EQ(login.student().loginName, "ANNA");
    }
    for (const std::string section : {"OPA", "OPB", "OPC", "OPD", "OPE", "OPF"}) {
        Login login({"ANNA", "OPG", section});
        login.run();
        EXPECT_EQ(login.student().section, section);
    }
}

TEST(Login, ListScreenShowsOnlyTheName) {
    Login login({"TORBEK.03", "OPF"});
    login.run();
    EXPECT_EQ(login.h.screen(), screenShowing({{1, "TORBEK.0"}}));
    EXPECT_EQ(login.h.console.cursorRow(), 2);
    EXPECT_EQ(login.h.console.cursorColumn(), 1);
}

// F10 while a reply is typed: the reply is stored as typed, then the hotkey unwinds the login
// before the reply is examined.
TEST(Login, HotkeyDuringAReplyKeepsTheReplyAsTyped) {
    struct Case {
        std::vector<std::string> before;  // lines ended before the press
        std::string typed;                // the reply during which F10 is pressed
        std::string name;                 // stored afterwards
        std::string section;
        std::string row10;  // the prompt that stays on the screen
    };
    const std::string kNameLine = " WRITE YOUR LOGIN NAME, PLEASE.";
    const std::vector<Case> cases = {
        {{}, "", "", "", kNameLine},
        {{}, "TORBEK.03", "TORBEK.03", "", kNameLine},
        {{}, "ANNA", "ANNA", "", kNameLine},
        {{"TORBEK.03"}, "", "TORBEK.0", "", kSectionLine},
        {{"TORBEK.03"}, "opc", "TORBEK.0", "opc", kSectionLine},
        {{"TORBEK.03"}, "OPC", "TORBEK.0", "OPC", kSectionLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("reply \"" + c.typed + "\" after " + std::to_string(c.before.size()));
        StartedProgram run;
        for (const std::string& line : c.before) {
            run.platform.typeLine(line);
        }
        // Released once the prompt waits, so the lines before end before it arrives.
        run.platform.pressScan(scan::F10, Due::OnWait);
        run.platform.typeLine(c.typed);
        EXPECT_THROW(run.program.runPhase(Phase::Login), HotkeyFired);
        const StudentRoster& roster = run.state().roster;
        EXPECT_EQ(roster.studentCount, 1);
        EXPECT_EQ(roster.students[1].loginName, c.name);
        EXPECT_EQ(roster.students[1].section, c.section);
        EXPECT_EQ(run.row(10), c.row10);
        EXPECT_TRUE(run.platform.tones().empty());
        EXPECT_EQ(run.program.hotkeyState(), HotkeyState::Fired);
    }
}

TEST(StatusLine, NameAtColumnOneAndScoreFromColumnSixteen) {
    struct Case {
        long long score;
        int row;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {0, 1, "ANNA           SCORE: 0"},
        {12, 7, "ANNA           SCORE: 12"},
        {-3, 25, "ANNA           SCORE:-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        HeadlessConsole h;
        StudentRoster roster;
        roster.studentCount = 1;
        roster.currentStudent = 1;
        roster.statusRow = c.row;
        roster.students[1] = Student{"ANNA", "OPC", c.score};
        // What stood after the number is overwritten by the blank that ends the number form.
        h.console.moveCursor(c.row, c.shown.size() + 1);
        h.console.printText("X");
        showStatusLine(roster, h.console);
        EXPECT_EQ(h.screen(), screenShowing({{c.row, c.shown}}));
    }
}

TEST(StatusLine, ShowsTheCurrentStudent) {
    HeadlessConsole h;
    StudentRoster roster;
    roster.studentCount = 2;
    roster.students[1] = Student{"ANNA", "OPC", 4};
    roster.students[2] = Student{"BERT", "OPD", -1};
    roster.currentStudent = 2;
    roster.statusRow = 3;
    showStatusLine(roster, h.console);
    EXPECT_EQ(h.row(3), "BERT           SCORE:-1");
}

// The opening of a lesson: the title screen, ANNA of section OPC, the names shown for the
// pause, then the words loaded.
TEST(ExampleRun, FromTheTitleScreenToALoadedTable) {
    StartedProgram run;
    HeadlessPlatform& p = run.platform;
    Program& prog = run.program;
    p.type("T");
    p.typeLine("ANNA");
    p.typeLine("OPC");

    EXPECT_EQ(prog.runPhase(Phase::Title), Phase::Login);
    const auto beforeLogin = p.elapsed();
    EXPECT_EQ(prog.runPhase(Phase::Login), Phase::Loading);
    EXPECT_GE(p.elapsed() - beforeLogin, 5000 * run.console.pauseUnit());
    // The list of names stood for the pause and was then cleared away.
    EXPECT_EQ(run.screen(), screenShowing({}));
    EXPECT_EQ(prog.runPhase(Phase::Loading), Phase::Introduction);

    const RunState& s = prog.state();
    EXPECT_EQ(s.roster.studentCount, 1);
    EXPECT_EQ(s.roster.students[1].loginName, "ANNA");
    EXPECT_EQ(s.roster.students[1].section, "OPC");
    EXPECT_EQ(s.roster.students[1].score, 0);
    EXPECT_EQ(s.wordTable[1].word, "SAYING");
    EXPECT_EQ(s.wordTable[48].word, "DOCTOR");
    EXPECT_EQ(s.wordTable[49].word, "EOF");
    EXPECT_EQ(s.classDescriptions[1], "an action word. [What happened?]");
    EXPECT_EQ(p.scriptLeft(), 0u);
    EXPECT_TRUE(p.tones().empty());
}

}  // namespace
}  // namespace talmiro
