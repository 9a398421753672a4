#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/roster.h"
#include "program/driver.h"
#include "program/run_state.h"
#include "support/headless_console.h"

namespace talmiro {
namespace {

using Due = HeadlessPlatform::Due;
using testing::HeadlessConsole;

constexpr const char* kSectionLine = " WRITE YOUR SECTION  1  (OPA, OPB ...)";

// A login run directly on a console; replies are typed at the prompts in order.
struct Login {
    HeadlessConsole h;
    RunState state;

    explicit Login(const std::vector<std::string>& replies) {
        h.console.armHotkey();
        for (const std::string& reply : replies) {
            h.platform.typeLine(reply);
        }
    }
    void run() { loginStudents(state.roster, h.console); }
    // Runs until the script is used up, leaving the dialogue waiting at its next prompt.
    void runUntilWaiting() { EXPECT_THROW(run(), ScriptExhausted); }
    const Student& student() const { return state.roster.students[1]; }
};

TEST(Login, NameScreenLayout) {
    Login login({});
    login.runUntilWaiting();
    EXPECT_EQ(login.state.roster.studentCount, 1);
    EXPECT_EQ(login.h.trimmedRow(10), " WRITE YOUR LOGIN NAME, PLEASE.");
    EXPECT_EQ(login.h.trimmedRow(11), "");
    EXPECT_EQ(login.h.trimmedRow(12), "FOR EXAMPLE: TORBEK.03");
    EXPECT_EQ(login.h.trimmedRow(13), "?");
}

TEST(Login, SectionScreenShowsTheStudentNumberBetweenTwoBlanks) {
    Login login({"ANNA"});
    login.runUntilWaiting();
    EXPECT_EQ(login.h.trimmedRow(10), kSectionLine);
    EXPECT_EQ(login.h.trimmedRow(11), "?");
    EXPECT_EQ(login.h.trimmedRow(13), "");  // the name screen is gone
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
    EXPECT_EQ(login.h.trimmedRow(10), " WRITE YOUR LOGIN NAME, PLEASE.");
    EXPECT_EQ(login.h.trimmedRow(13), "?");
    EXPECT_EQ(login.h.trimmedRow(14), "");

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
        EXPECT_EQ(login.h.trimmedRow(10), kSectionLine);
        EXPECT_EQ(login.h.trimmedRow(11), "?");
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
    EXPECT_EQ(login.h.trimmedRow(1), "TORBEK.0");
    for (int row = 2; row <= kTextRows; ++row) {
        EXPECT_EQ(login.h.trimmedRow(row), "") << "row " << row;
    }
    EXPECT_EQ(login.h.console.cursorRow(), 2);
    EXPECT_EQ(login.h.console.cursorColumn(), 1);
}

// F10 while a reply is typed: the reply is stored as typed, then the hotkey unwinds the login
// before the reply is examined.
TEST(Login, HotkeyDuringTheNameKeepsTheNameAsTyped) {
    for (const std::string typed : {"", "TORBEK.03", "ANNA"}) {
        SCOPED_TRACE("name \"" + typed + "\"");
        HeadlessPlatform p;
        Console c(p);
        Program prog(c);
        prog.startProgram();
        p.pressScan(scan::F10, Due::OnWait);  // pressed while the name is typed
        p.typeLine(typed);
        EXPECT_THROW(prog.runPhase(Phase::Login), HotkeyFired);
        const StudentRoster& roster = prog.state().roster;
        EXPECT_EQ(roster.studentCount, 1);
        EXPECT_EQ(roster.students[1].loginName, typed);
        EXPECT_EQ(roster.students[1].section, "");
        EXPECT_TRUE(p.tones().empty());
        EXPECT_EQ(prog.state().hotkeyState, HotkeyState::Fired);
    }
}

TEST(Login, HotkeyDuringTheSectionKeepsTheSectionAsTyped) {
    for (const std::string typed : {"", "opc", "OPC"}) {
        SCOPED_TRACE("section \"" + typed + "\"");
        HeadlessPlatform p;
        Console c(p);
        Program prog(c);
        prog.startProgram();
        p.typeLine("TORBEK.03");
        // Released once the section prompt waits, so the name line ends before it arrives.
        p.pressScan(scan::F10, Due::OnWait);
        p.typeLine(typed);
        EXPECT_THROW(prog.runPhase(Phase::Login), HotkeyFired);
        const Student& student = prog.state().roster.students[1];
        EXPECT_EQ(student.loginName, "TORBEK.0");
        EXPECT_EQ(student.section, typed);
        EXPECT_TRUE(c.screen().rowText(10).starts_with(kSectionLine));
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
        RunState state;
        state.roster.studentCount = 1;
        state.roster.currentStudent = 1;
        state.roster.statusRow = c.row;
        state.roster.students[1] = Student{"ANNA", "OPC", c.score};
        showStatusLine(state.roster, h.console);
        const std::string row = h.row(c.row);
        EXPECT_EQ(h.trimmedRow(c.row), c.shown);
        // The number form ends in a blank, which overwrites what stood after it.
        EXPECT_EQ(row[c.shown.size()], ' ');
        for (int r = 1; r <= kTextRows; ++r) {
            if (r != c.row) {
                EXPECT_EQ(h.trimmedRow(r), "") << "row " << r;
            }
        }
    }
}

TEST(StatusLine, ShowsTheCurrentStudent) {
    HeadlessConsole h;
    RunState state;
    state.roster.studentCount = 2;
    state.roster.students[1] = Student{"ANNA", "OPC", 4};
    state.roster.students[2] = Student{"BERT", "OPD", -1};
    state.roster.currentStudent = 2;
    state.roster.statusRow = 3;
    showStatusLine(state.roster, h.console);
    EXPECT_EQ(h.trimmedRow(3), "BERT           SCORE:-1");
}

// The opening of a lesson: the title screen, ANNA of section OPC, the names shown for the
// pause, then the words loaded.
TEST(ExampleRun, FromTheTitleScreenToALoadedTable) {
    HeadlessPlatform p;
    Console c(p);
    Program prog(c);
    prog.startProgram();
    p.type("T");
    p.typeLine("ANNA");
    p.typeLine("OPC");

    EXPECT_EQ(prog.runPhase(Phase::Title), Phase::Login);
    const auto beforeLogin = p.elapsed();
    EXPECT_EQ(prog.runPhase(Phase::Login), Phase::Loading);
    EXPECT_GE(p.elapsed() - beforeLogin, 5000 * c.pauseUnit());
    // The list of names stood for the pause and was then cleared away.
    for (int row = 1; row <= kTextRows; ++row) {
        EXPECT_EQ(c.screen().rowText(row), std::string(kTextColumns, ' ')) << "row " << row;
    }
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
