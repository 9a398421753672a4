/*
 * Runs saveScores against a headless console and checks what it shows, how long it pauses and
 * which file it leaves. The fixture's save() notes the starting time, hooks the poll points to log
 * changes of row 20, and then starts the saving. Time is read from the platform's clock in pause
 * counts, so the blinking and the waits can be compared exactly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "records/fault_file_ops.h"
#include "records/score_file_fixture.h"

namespace talmiro::testing {
namespace {

struct Shown {
    long long count;  // pause counts since saving began
    std::string row20;
    bool operator==(const Shown&) const = default;
};

struct ScoreSavingTest : ScoreFileTest {
    std::vector<Shown> row20Changes;
    std::chrono::microseconds began{};

    // Dividing one duration by another gives a plain number, with any part of a count dropped.
    long long countsSinceBegin() const {
        return (hc.platform.elapsed() - began) / hc.console.pauseUnit();
    }

    // The start time and the hook must both be in place before saveScores runs, since the hook
    // measures from began. The log is not cleared here, so a second call in one test would add to
    // the first one's entries.
    SaveOutcome save(FileOps& files) {
        began = hc.platform.elapsed();
        hc.console.setPollHook([this] {
            const std::string text = hc.row(20);
            // An entry is made at the first poll and then only when the text differs from the last
            // one, so a long wait adds nothing.
            if (row20Changes.empty() || row20Changes.back().row20 != text) {
                row20Changes.push_back({countsSinceBegin(), text});
            }
        });
        return saveScores(state.scoreRecord(), hc.console, files);
    }

    // Every row of the screen not listed is blank.
    void expectOnlyRows(const std::vector<std::pair<int, std::string>>& rows) {
        EXPECT_EQ(hc.screen(), screenShowing(rows));
    }
};

TEST_F(ScoreSavingTest, ShowsTheScoresCallsTheTeacherAndWritesTheFile) {
    login("ANNA", "OPC", 12);
    // Old text in both summaries shows that saving starts them afresh; if it appended, the exact
    // comparisons below would fail.
    state.rosterSummary = "LEFT FROM AN ABANDONED SAVE";
    state.overallScores = "LEFT FROM AN ABANDONED SAVE";
    FaultFileOps files;
    EXPECT_EQ(save(files), SaveOutcome::Written);

    expectOnlyRows({{8, "SAVING SCORES"},
                    {10, "SCORES"},
                    {11, "ANNA      SCORES:  12"},
                    {20, "STOP! CALL THE TEACHER."},
                    {21, "SAVING SCORES ..."}});
    EXPECT_EQ(hc.console.cursorRow(), 22);
    // The call blinks three times, 500 counts blank and 500 shown. After 2500 it stays on the
    // screen, so no further change is logged.
    const std::vector<Shown> blinking = {{0, ""},    {500, "STOP! CALL THE TEACHER."},
                                         {1000, ""}, {1500, "STOP! CALL THE TEACHER."},
                                         {2000, ""}, {2500, "STOP! CALL THE TEACHER."}};
    EXPECT_EQ(row20Changes, blinking);
    // The blinking takes 3 * 1000 counts, and the one listed student adds 20000.
    EXPECT_EQ(countsSinceBegin(), 3000 + 20000);

    EXPECT_EQ(state.rosterSummary, "ANNAOPC");
    EXPECT_EQ(state.overallScores, "OVERALL SCORES FOR ANNA:  12");
    EXPECT_EQ(files.count(FaultFileOps::Op::Create), 1);
    EXPECT_EQ(file("!CANNA.KVL"),
              expectedScoreFile("!CANNA.KVL    03-15-1996    10:05:07      ANNAOPC       "
                                "OVERALL SCORES FOR ANNA:  12"));
}

TEST_F(ScoreSavingTest, EveryStudentOfTheRosterIsListedAndSummedInOrder) {
    // Students are numbered from 1, so slot 0 stays out of the list.
    state.roster.studentCount = 2;
    state.roster.students[1] = Student{"AL", "OPB", -3};
    state.roster.students[2] = Student{"ZOE", "OPF", 7};
    EXPECT_EQ(save(systemFileOps()), SaveOutcome::Written);
    expectOnlyRows({{8, "SAVING SCORES"},
                    {10, "SCORES"},
                    {11, "AL      SCORES: -3"},
                    {12, "ZOE      SCORES:  7"},
                    {20, "STOP! CALL THE TEACHER."},
                    {21, "SAVING SCORES ..."},
                    {22, "SAVING SCORES ..."}});
    // The blinking happens once, but the 20000-count wait comes once for each student, as does the
    // SAVING SCORES ... row.
    EXPECT_EQ(countsSinceBegin(), 3000 + 2 * 20000);
    // Only the first student names the file: the B of OPB followed by AL. ZOE appears in the
    // contents alone.
    EXPECT_EQ(dir.listing(), "!BAL.KVL\n");
    EXPECT_EQ(file("!BAL.KVL"),
              expectedScoreFile("!BAL.KVL      03-15-1996    10:05:07      ALOPBZOEOPF   "
                                "OVERALL SCORES FOR AL: -3OVERALL SCORES FOR ZOE:  7"));
}

TEST_F(ScoreSavingTest, AnEmptyRosterListsNobodyAndDoesNotWaitForAnyone) {
    EXPECT_EQ(save(systemFileOps()), SaveOutcome::Written);
    expectOnlyRows({{8, "SAVING SCORES"}, {10, "SCORES"}, {20, "STOP! CALL THE TEACHER."}});
    EXPECT_EQ(countsSinceBegin(), 3000);
    // With no student to supply a letter or a name, the file is still created, and just the fixed
    // parts of its name remain.
    EXPECT_EQ(dir.listing(), "!.KVL\n");
}

TEST_F(ScoreSavingTest, ASecondEntryLeadsToTheMenuWithoutTouchingTheFile) {
    login("ANNA", "OPC", 12);
    writeFile("!CANNA.KVL", "SAVED BEFORE");
    // This flag makes saveScores return right after the heading, before any pause or file
    // operation, so the earlier file keeps its contents.
    state.scoresSaved = true;
    FaultFileOps files;
    EXPECT_EQ(save(files), SaveOutcome::AlreadySaved);
    expectOnlyRows({{8, "SAVING SCORES"}});
    EXPECT_EQ(countsSinceBegin(), 0);
    EXPECT_EQ(files.count(FaultFileOps::Op::Create), 0);
    EXPECT_EQ(file("!CANNA.KVL"), "SAVED BEFORE");
}

TEST_F(ScoreSavingTest, TheFileIsWrittenWithoutAnyPollPoint) {
    login("ANNA", "OPC", 1);
    // A file operation made while a poll point runs would show up as a write between two
    // poll points' view of an open file; count poll points from the first file operation on.
    struct Watch : FaultFileOps {
        // Must point at the counter before saving starts, because both overrides read through it.
        int* pollsSeen;
        // Stays at -1 if the file is never created, which then fails the check for a count above
        // 0.
        int pollsAtCreate = -1;
        int pollsAtClose = -1;
        int createNew(const std::string& name) override {
            pollsAtCreate = *pollsSeen;
            return FaultFileOps::createNew(name);
        }
        int close(int fd) override {
            pollsAtClose = *pollsSeen;
            return FaultFileOps::close(fd);
        }
    };
    int polls = 0;
    Watch files;
    files.pollsSeen = &polls;
    // saveScores is called directly below because the fixture's save() would install its own hook
    // in place of this counter.
    hc.console.setPollHook([&] { ++polls; });
    EXPECT_EQ(saveScores(state.scoreRecord(), hc.console, files), SaveOutcome::Written);
    // A count above 0 proves that the hook was running before the file was created. Equal counts
    // at create and close then mean that no poll came between them, and the last check extends
    // this to the return of saveScores.
    EXPECT_GT(files.pollsAtCreate, 0);
    EXPECT_EQ(files.pollsAtClose, files.pollsAtCreate);
    EXPECT_EQ(polls, files.pollsAtClose);
}

}  // namespace
}  // namespace talmiro::testing
