#include "records/score_file.h"

#include <gtest/gtest.h>

#include "records/score_file_fixture.h"

namespace talmiro::testing {
namespace {

TEST_F(ScoreFileTest, OneStudentGivesZonedLineOneBlankLineTwoAndTheResultLog) {
    login("ANNAB.07", "OPC", 12);
    // Filled entries at the start, at word 48 and at the very end, with empty ones between, show
    // that each entry keeps its own line and that empty ones are still written.
    state.resultLog[1] = "SAYING: WRONG KIND";
    state.resultLog[2] = "\x80\xa4\xe1 bytes as held";  // PC character codes, unconverted
    state.resultLog[48] = "LAST WORD";
    state.resultLog[100] = "ENTRY 100";
    saveScoresOnExit(state.scoreRecord(), hc.console, systemFileOps());

    EXPECT_EQ(dir.listing(), "!CANNAB.KVL\n");
    const std::string line1 =
        "!CANNAB.KVL   03-15-1996    10:05:07      ANNAB.07OPC   OVERALL SCORES FOR ANNAB.07:  12";
    // Four zones of 14 columns come first, and 4 * 14 = 56 counted from zero.
    EXPECT_EQ(line1.find("OVERALL"), 56u);  // column 57
    EXPECT_EQ(file("!CANNAB.KVL"), expectedScoreFile(line1, state.resultLog));
    EXPECT_EQ(state.rosterSummary, "ANNAB.07OPC");
    EXPECT_EQ(state.overallScores, "OVERALL SCORES FOR ANNAB.07:  12");
}

TEST_F(ScoreFileTest, AnEmptyRosterGivesTheBareName) {
    hc.platform.setLocalTime({2024, 1, 2, 3, 4, 5, 6});
    saveScoresOnExit(state.scoreRecord(), hc.console, systemFileOps());
    EXPECT_EQ(dir.listing(), "!.KVL\n");
    const std::string line1 = "!.KVL" + std::string(9, ' ') + "01-02-2024" + std::string(4, ' ') +
                              "03:04:05" + std::string(20, ' ');
    EXPECT_EQ(file("!.KVL"), expectedScoreFile(line1));
    EXPECT_EQ(file("!.KVL").size(), line1.size() + 2 + 30 + 200);
}

TEST_F(ScoreFileTest, FileNamesFollowStudentOne) {
    struct Case {
        std::string login, section;
        std::string onDisk;
        std::string firstZone;  // columns 1..14 of line 1
    };
    // The name is "!", the section's third letter if there is one, and at most five characters of
    // the login. Inside the file it stays as typed; on disk a to z become capitals while accented
    // letters keep their case. The five are counted before the change to UTF-8, so the row with
    // \x94 keeps five characters that take seven bytes on disk. Strings with a NUL need their
    // length given.
    const Case cases[] = {
        {"ANNA", "OPC", "!CANNA.KVL", "!CANNA.KVL    "},
        {"AL", "OPB", "!BAL.KVL", "!BAL.KVL      "},
        {"Q", "OPD", "!DQ.KVL", "!DQ.KVL       "},
        {"anna", "OPE", "!EANNA.KVL", "!Eanna.KVL    "},
        {"ANNAB.07", "OPC", "!CANNAB.KVL", "!CANNAB.KVL   "},
        // Typed before the login examined it: longer than eight, or with no section.
        {"ABCDEFGHIJK", "", "!ABCDE.KVL", "!ABCDE.KVL    "},
        {"", "OPA", "!A.KVL", "!A.KVL        "},
        // The safe form on disk: a path separator and control codes become "_".
        {"a/b", "OPA", "!AA_B.KVL", "!Aa/b.KVL     "},
        {"../x", "OPF", "!F.._X.KVL", "!F../x.KVL    "},
        {std::string("x\x01y\tz", 5), "OPB", "!BX_Y_Z.KVL", std::string("!Bx\x01y\tz.KVL   ")},
        {std::string("a\0b", 3), "OPC", "!CA_B.KVL", std::string("!Ca\0b.KVL     ", 14)},
        // PC characters from 128 on: their Unicode letters in UTF-8 on disk, the program's own
        // bytes inside; DEL is a control code.
        {"\x82", "OPA", "!A\xc3\xa9.KVL", "!A\x82.KVL       "},
        {"j\x82r\x94me", "OPD", "!DJ\xc3\xa9R\xc3\xb6M.KVL", "!Dj\x82r\x94m.KVL   "},
        {"\xc9\xe1\xff", "OPC", "!C\xe2\x95\x94\xc3\x9f\xc2\xa0.KVL", "!C\xc9\xe1\xff.KVL     "},
        {"a\x7f", "OPB", "!BA_.KVL", "!Ba\x7f.KVL      "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onDisk);
        // The save goes to the newest temporary folder, so each case gets its own and the listing
        // can show exactly one file.
        TempDirectory own;
        login(c.login, c.section, 3);
        saveScoresOnExit(state.scoreRecord(), hc.console, systemFileOps());
        EXPECT_EQ(own.listing(), c.onDisk + "\n");
        const std::string line1 = c.firstZone + "03-15-1996    10:05:07      ";
        const std::string content = fileContent(own.path() / c.onDisk);
        // Only the first three zones, 42 bytes, are compared; the summary after them varies with
        // the login.
        EXPECT_EQ(content.substr(0, line1.size()), line1);
        // The two naming steps, called directly, must give the name the save really used.
        EXPECT_EQ(diskFileName(scoreFileName(state.roster)), c.onDisk);
    }
}

TEST_F(ScoreFileTest, OverallScoresEndInNumberText) {
    struct Case {
        long long score;
        std::string tail;
    };
    // A number of zero or more has a blank where the minus sign would stand, so 12 follows the
    // colon after two blanks and -3 after one.
    for (const Case& c : {Case{12, "ANNA:  12"}, Case{0, "ANNA:  0"}, Case{-3, "ANNA: -3"}}) {
        login("ANNA", "OPC", c.score);
        saveScoresOnExit(state.scoreRecord(), hc.console, systemFileOps());
        const std::string line1 =
            "!CANNA.KVL    03-15-1996    10:05:07      ANNAOPC       OVERALL SCORES FOR " + c.tail;
        EXPECT_EQ(file("!CANNA.KVL"), expectedScoreFile(line1)) << c.score;
    }
}

TEST(ScoreFileClock, DateAndTimeTexts) {
    struct Case {
        LocalTime time;
        std::string date, clock;
    };
    // From 50 hundredths on, the time rounds up to the next second and carries into minutes and
    // hours: 09:59:59.99 becomes 10:00:00, while 49 hundredths change nothing.
    const Case cases[] = {
        {{1996, 3, 15, 10, 5, 7, 20}, "03-15-1996", "10:05:07"},
        {{2003, 1, 2, 0, 0, 0, 0}, "01-02-2003", "00:00:00"},
        {{2003, 12, 31, 9, 8, 7, 49}, "12-31-2003", "09:08:07"},
        {{2003, 12, 31, 9, 8, 7, 50}, "12-31-2003", "09:08:08"},
        {{2003, 12, 31, 9, 8, 59, 50}, "12-31-2003", "09:09:00"},
        {{2003, 12, 31, 9, 59, 59, 99}, "12-31-2003", "10:00:00"},
        {{2003, 12, 31, 23, 59, 59, 49}, "12-31-2003", "23:59:59"},
        // Rounding past midnight leaves the date of the old day.
        {{2003, 12, 31, 23, 59, 59, 50}, "12-31-2003", "00:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dateText(c.time), c.date);
        EXPECT_EQ(timeText(c.time), c.clock) << c.time.hour << ":" << c.time.minute << ":"
                                             << c.time.second << "." << c.time.hundredths;
    }
}

TEST_F(ScoreFileTest, RoundingAtMidnightKeepsTheDayInTheFile) {
    // Must come before the save, which reads the clock; login() leaves it as set.
    hc.platform.setLocalTime({1999, 12, 31, 23, 59, 59, 50});
    login("Q", "OPD", 1);
    saveScoresOnExit(state.scoreRecord(), hc.console, systemFileOps());
    EXPECT_EQ(file("!DQ.KVL"), expectedScoreFile("!DQ.KVL       12-31-1999    00:00:00      "
                                                 "QOPD          OVERALL SCORES FOR Q:  1"));
}

TEST_F(ScoreFileTest, AnExistingLongerFileIsCutToTheNewContent) {
    // The new content is 315 bytes, so anything left of the 20,000 would show up in the
    // comparison.
    writeFile(dir.path() / "!CANNA.KVL", std::string(20000, 'X'));
    login("ANNA", "OPC", 5);
    saveScoresOnExit(state.scoreRecord(), hc.console, systemFileOps());
    EXPECT_EQ(file("!CANNA.KVL"),
              expectedScoreFile("!CANNA.KVL    03-15-1996    10:05:07      ANNAOPC       "
                                "OVERALL SCORES FOR ANNA:  5"));
}

TEST_F(ScoreFileTest, LongFieldsAreNotBrokenAndPadToTheNextZone) {
    login(std::string(20, 'L'), "OPA", 1);
    // Far longer than a zone or a screen line, yet it must stay one line in the file.
    state.resultLog[1] = std::string(300, 'R');
    saveScoresOnExit(state.scoreRecord(), hc.console, systemFileOps());
    // rosterSummary of 23 characters from column 43 ends at 65: 5 blanks to column 70.
    const std::string line1 = "!ALLLLL.KVL   03-15-1996    10:05:07      " + std::string(20, 'L') +
                              "OPA     OVERALL SCORES FOR " + std::string(20, 'L') + ":  1";
    EXPECT_EQ(file("!ALLLLL.KVL"), expectedScoreFile(line1, state.resultLog));
}

}  // namespace
}  // namespace talmiro::testing
