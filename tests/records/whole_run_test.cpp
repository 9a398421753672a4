// Whole runs through Program::runProgram in a fresh current directory, ending in the score file
// and the teacher's menu.
#include <gtest/gtest.h>
#include <unistd.h>

#include "data/word_table.h"
#include "program/driver.h"
#include "records/fault_file_ops.h"
#include "records/score_file_fixture.h"
#include "support/started_program.h"

namespace talmiro::testing {
namespace {

using Due = HeadlessPlatform::Due;

const std::string kAnnaZones = "!CANNA.KVL    03-15-1996    10:05:07      ANNAOPC       ";

// A program that runProgram starts itself, over files that count what saving does.
ProgramOptions unstarted(FileOps& files) {
    ProgramOptions options;
    options.console.pause_unit = std::chrono::microseconds(50);
    options.files = &files;
    options.start = false;
    return options;
}

struct WholeRunTest : ::testing::Test {
    TempDirectory dir;
    FaultFileOps files;
    StartedProgram run{unstarted(files)};
    HeadlessPlatform& p = run.platform;
    Program& program = run.program;
    std::ostringstream errors;

    WholeRunTest() { run.console.setErrorStream(&errors); }

    void login(const std::string& name, const std::string& section) {
        p.type("T");
        p.typeLine(name);
        p.typeLine(section);
    }

    // The introduction's continue prompts, every word of the built-in table answered right
    // with "G" after each, and the end of the review. Returns the score this earns.
    long long answerTheWholeLesson() {
        WordTable table;
        ClassDescriptions descriptions;
        loadWordTable(table, descriptions);
        for (int i = 0; i < 4; ++i) {
            p.typeLine("");
        }
        long long score = 0;
        for (int i = 1; table[i].word != kSentinelWord; ++i) {
            const WordEntry& entry = table[i];
            p.typeLine(std::to_string(entry.affixKind));
            ++score;
            if (entry.affixKind != AffixNeither) {
                p.typeLine(std::to_string(entry.wordClass));
                ++score;
            }
            p.typeLine("G");
        }
        p.typeLine("");  // the end of the exercise
        return score;
    }

    // Every word answered without a wrong reply: each entry is its number and a full stop.
    static ResultLog cleanLessonLog() {
        ResultLog log;
        for (int i = 1; i <= 48; ++i) {
            log[i] = numberText(i) + ".";
        }
        return log;
    }

    std::string file(const std::string& name) const { return fileContent(dir.path() / name); }
};

TEST_F(WholeRunTest, TheTypicalLessonEndsInTheScoreFileAndTheMenu) {
    login("ANNA", "OPC");
    const long long score = answerTheWholeLesson();
    p.type("N");  // no other try: the scores are saved and the ski game comes back
    p.type("N");  // and now the teacher's menu
    p.typeLine("1");
    EXPECT_EQ(program.runProgram(), 0);
    EXPECT_TRUE(p.closed());
    EXPECT_EQ(p.scriptLeft(), 0u);
    EXPECT_EQ(dir.listing(), "!CANNA.KVL\n");
    EXPECT_EQ(file("!CANNA.KVL"),
              expectedScoreFile(kAnnaZones + "OVERALL SCORES FOR ANNA: " + numberText(score),
                                cleanLessonLog()));
    EXPECT_EQ(files.count(FaultFileOps::Op::Create), 1);
    EXPECT_TRUE(errors.str().empty());
}

TEST_F(WholeRunTest, AfterASaveThroughNTheFirstF10LeadsToTheMenuAndTheSecondDoesNothing) {
    login("ANNA", "OPC");
    answerTheWholeLesson();
    p.type("N");
    p.pressScan(scan::F10);  // in the ski game: saving sees the scores saved, then the menu
    p.pressScan(scan::F10);  // in the menu: the hotkey has fired and is dead
    p.typeLine("2");
    p.type("N");
    p.typeLine("1");
    EXPECT_EQ(program.runProgram(), 0);
    EXPECT_EQ(p.scriptLeft(), 0u);
    EXPECT_EQ(files.count(FaultFileOps::Op::Create), 1);
    EXPECT_EQ(program.hotkeyState(), HotkeyState::Fired);
}

TEST_F(WholeRunTest, F10OnTheTitleSavesAnEmptyRoster) {
    p.pressScan(scan::F10);
    p.type("N");
    p.typeLine("1");
    EXPECT_EQ(program.runProgram(), 0);
    EXPECT_EQ(dir.listing(), "!.KVL\n");
    EXPECT_EQ(file("!.KVL"),
              expectedScoreFile("!.KVL         03-15-1996    10:05:07" + std::string(20, ' ')));
    EXPECT_EQ(program.state().roster.studentCount, 0);
}

TEST_F(WholeRunTest, F10WhileTheNameIsTypedSavesTheReplyAsTyped) {
    p.type("T");
    p.type("ANNAB");
    p.pressScan(scan::F10);
    p.typeLine("CDEFG");  // ten characters: the login never got to examine them
    p.type("N");
    p.typeLine("1");
    EXPECT_EQ(program.runProgram(), 0);
    EXPECT_EQ(dir.listing(), "!ANNAB.KVL\n");
    EXPECT_EQ(file("!ANNAB.KVL"),
              expectedScoreFile("!ANNAB.KVL    03-15-1996    10:05:07      ANNABCDEFG    "
                                "OVERALL SCORES FOR ANNABCDEFG:  0"));
}

TEST_F(WholeRunTest, MenuChoiceFourShowsTheHeadingAndLeavesTheFile) {
    p.setLocalTime({1999, 12, 31, 23, 59, 59, 50});
    p.pressScan(scan::F10);
    p.type("N");
    p.typeLine("4");
    p.typeLine("1");
    EXPECT_EQ(program.runProgram(), 0);
    EXPECT_EQ(files.count(FaultFileOps::Op::Create), 1);
    EXPECT_EQ(file("!.KVL"),
              expectedScoreFile("!.KVL         12-31-1999    00:00:00" + std::string(20, ' ')));
}

TEST_F(WholeRunTest, ARestartStartsAfreshAndWritesTheFileAgain) {
    login("ANNA", "OPC");
    p.pressScan(scan::F10);  // at the first introduction prompt
    p.typeLine("");
    p.type("N");
    p.typeLine("3");
    // A press made before the restart is discarded with the run, and the hotkey is armed
    // again: the title waits for "T", and F10 during the section fires after Enter.
    p.pressScan(scan::F10, Due::Now);
    p.type("T");
    p.typeLine("anna");
    p.type("OP");
    p.pressScan(scan::F10);
    p.typeLine("E");
    p.type("N");
    p.typeLine("1");
    EXPECT_EQ(program.runProgram(), 0);
    EXPECT_EQ(p.scriptLeft(), 0u);
    EXPECT_EQ(files.count(FaultFileOps::Op::Create), 2);
    EXPECT_EQ(files.placed, (std::vector<std::string>{"!CANNA.KVL", "!EANNA.KVL"}));
    EXPECT_EQ(dir.listing(), "!CANNA.KVL\n!EANNA.KVL\n");
    EXPECT_EQ(file("!EANNA.KVL"),
              expectedScoreFile("!Eanna.KVL    03-15-1996    10:05:07      annaOPE       "
                                "OVERALL SCORES FOR anna:  0"));
}

TEST_F(WholeRunTest, AFailedSaveEndsWithTheErrorLine) {
    files.failAt(FaultFileOps::Op::Create, 1, EROFS);
    p.pressScan(scan::F10);
    EXPECT_EQ(program.runProgram(), exit_status::kRunError);
    EXPECT_EQ(errors.str(), "Error 70  at pgm-ctr: 500 \n");
    EXPECT_FALSE(program.state().scoresSaved());
    EXPECT_TRUE(p.closed());
    EXPECT_EQ(dir.listing(), "");
}

TEST_F(WholeRunTest, TheScoresGoToTheChosenFolder) {
    std::filesystem::create_directory("class");
    writeFile("class/!CANNA.KVL", "EARLIER");
    ProgramOptions options = unstarted(files);
    options.program.scoreFolder = "class";
    StartedProgram inClass{options};
    HeadlessPlatform& q = inClass.platform;
    q.type("T");
    q.typeLine("ANNA");
    q.typeLine("OPC");
    q.pressScan(scan::F10);  // at the first introduction prompt
    q.typeLine("");
    q.type("N");
    q.typeLine("1");
    EXPECT_EQ(inClass.program.runProgram(), 0);
    EXPECT_EQ(dir.listing(), "class\n");
    EXPECT_EQ(TempDirectory::listingOf("class"), "!CANNA.KVL\n!CANNA.KVL.~1~\n");
    EXPECT_EQ(fileContent("class/!CANNA.KVL"),
              expectedScoreFile(kAnnaZones + "OVERALL SCORES FOR ANNA:  0"));
    EXPECT_EQ(fileContent("class/!CANNA.KVL.~1~"), "EARLIER");
}

TEST_F(WholeRunTest, WithCapitalsSmallLettersDoTheWholeLoginAndNameTheFile) {
    ProgramOptions options = unstarted(files);
    options.console.capitals = true;
    StartedProgram typed{options};
    typed.platform.type("t");
    typed.platform.typeLine("anna");
    typed.platform.typeLine("opc");
    typed.platform.pressScan(scan::F10);  // at the first introduction prompt: acts on Enter
    typed.platform.typeLine("");
    typed.platform.type("n");  // the ski game's question, after the save
    typed.platform.typeLine("1");
    EXPECT_EQ(typed.program.runProgram(), 0);
    EXPECT_EQ(typed.platform.scriptLeft(), 0u);
    EXPECT_EQ(dir.listing(), "!CANNA.KVL\n");
    EXPECT_EQ(file("!CANNA.KVL"), expectedScoreFile(kAnnaZones + "OVERALL SCORES FOR ANNA:  0"));
}

// --- The ending from outside ---

TEST_F(WholeRunTest, AQuitAfterLoginSavesTheScoresOnce) {
    login("ANNA", "OPC");
    p.requestQuit();  // at the first introduction prompt
    EXPECT_EQ(program.runProgram(), 0);
    EXPECT_TRUE(p.closed());
    EXPECT_EQ(files.count(FaultFileOps::Op::Create), 1);
    EXPECT_EQ(file("!CANNA.KVL"), expectedScoreFile(kAnnaZones + "OVERALL SCORES FOR ANNA:  0"));
}

TEST_F(WholeRunTest, AQuitBeforeLoginWritesNothing) {
    p.requestQuit();
    EXPECT_EQ(program.runProgram(), 0);
    EXPECT_TRUE(p.closed());
    EXPECT_EQ(files.count(FaultFileOps::Op::Create), 0);
    EXPECT_EQ(dir.listing(), "");
}

TEST_F(WholeRunTest, AQuitDuringTheLoginWritesNothing) {
    // At the name prompt, and at the section prompt with the name typed: nothing earned yet.
    p.type("T");
    p.requestQuit();
    EXPECT_EQ(program.runProgram(), 0);
    p.type("T");
    p.typeLine("ANNA");
    p.requestQuit();
    EXPECT_EQ(program.runProgram(), 0);
    EXPECT_EQ(files.count(FaultFileOps::Op::Create), 0);
    EXPECT_EQ(dir.listing(), "");
}

TEST_F(WholeRunTest, AQuitAfterTheSaveDoesNotWriteAgain) {
    p.type("T");
    p.typeLine("ANNA");
    p.type("OP");
    p.pressScan(scan::F10);
    p.typeLine("C");
    p.requestQuit();  // at the ski game's another-try prompt
    EXPECT_EQ(program.runProgram(), 0);
    EXPECT_EQ(files.count(FaultFileOps::Op::Create), 1);
    EXPECT_EQ(file("!CANNA.KVL"), expectedScoreFile(kAnnaZones + "OVERALL SCORES FOR ANNA:  0"));
}

TEST_F(WholeRunTest, AQuitWhoseSaveFailsEndsWithTheErrorLine) {
    ASSERT_EQ(::rmdir(dir.path().c_str()), 0);
    login("ANNA", "OPC");
    p.requestQuit();
    EXPECT_EQ(program.runProgram(), exit_status::kRunError);
    EXPECT_EQ(errors.str(), "Error 76  at pgm-ctr: 500 \n");
    EXPECT_TRUE(p.closed());
}

}  // namespace
}  // namespace talmiro::testing
