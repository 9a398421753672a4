/*
 * Builds one class folder on disk, runs the report command over it and compares the CSV files, the
 * printed summary and the HTML page with texts written out in full or with telling fragments. The
 * fixture does the writing and the run in its constructor, so a test there starts with the output
 * already made and only reads it. The last two tests call the layers below the command,
 * readScoreFolder and then gatherClassResults, to check how saves are grouped into students and
 * attempts. Expected figures follow from the missed words given in writeClassFolder, so a change
 * there has to be carried through here.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "records/temp_directory.h"
#include "report/class_folder.h"
#include "report/class_results.h"
#include "report/report_command.h"
#include "report/score_folder.h"

namespace talmiro::testing {
namespace {

// The UTF-8 encoding of U+FEFF. Spreadsheet programs take it as the sign that a CSV file is UTF-8,
// which matters for a name such as Zo\xC3\xAB.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The test class's folder, reported into out/.
struct ClassFolderTest : ::testing::Test {
    // Must stay the first member: it makes the new directory current before the constructor body
    // runs, and the class folder is written with relative names.
    TempDirectory dir;
    std::ostringstream out;
    std::ostringstream err;
    // Stays -1 unless the command returned. The tests of its output assert 0 first and print err,
    // so a failed run shows its own message and not a mismatch in a long text.
    int status = -1;

    ClassFolderTest() {
        writeClassFolder();
        // The output folder lies inside the folder being read.
        status = runReportCommand({".", "--out=out"}, out, err);
    }
    // A file the command did not write comes back as "<missing>", so the comparison fails with
    // that text.
    std::string written(const std::string& name) const {
        return fileContent(dir.path() / "out" / name);
    }
};

// One row for each attempt, so MARIA has two. EVA's wrong answers add up over her words: 4 + 3 = 7
// for the affix question and 0 + 2 = 2 for the class question. Names must survive a spreadsheet:
// quotes are doubled inside a quoted field, "=1+2" gets a leading apostrophe so that it is not
// taken for a formula, and the byte 0x89 of the old DOS character set becomes a UTF-8 letter.
// Small letters do not sort after capitals: carl comes before DANA.
TEST_F(ClassFolderTest, SpreadsheetFilesAreExactlyTheClassResults) {
    ASSERT_EQ(status, 0) << err.str();
    EXPECT_EQ(err.str(), "");
    const std::string students =
        "Student,Section,Attempt,Attempts,Date,Time,Score,Maximum,Wrong prefix/suffix "
        "answers,Wrong part-of-speech answers,Words missed,File,Words reached,Words in the "
        "list,Unfinished,Ending,List\r\n"
        "ANNA,OPA,1,1,2026-12-21,09:30:00,92,92,0,0,,!AANNA.KVL,48,48,,finished,Built-in words\r\n"
        "BEN,OPA,1,1,2026-12-21,09:30:00,91,92,1,0,UNHAPPY,!ABEN.KVL,48,48,,finished,Built-in "
        "words\r\n"
        "Zo\xC3\xAB"
        ",OPA,1,1,2026-12-21,09:30:00,88,92,3,1,QUIZZES UNHAPPY,!AZO\xC3\xAB"
        ".KVL,48,48,,finished,Built-in words\r\n"
        "<b>x,OPB,1,1,2026-12-21,09:30:00,91,92,1,0,CLEANER,!B<B>X.KVL,48,48,,finished,Built-in "
        "words\r\n"
        "carl,OPB,1,1,2026-12-21,09:30:00,18,92,0,1,UNHAPPY,!BCARL.KVL,10,48,\"stopped at word 10 "
        "of 48, saved before the end\",saved before the end,Built-in words\r\n"
        "DANA,OPB,1,1,2026-12-21,09:30:00,89,92,2,1,UNHAPPY "
        "INVENTION,!BDANA.KVL,48,48,,finished,Built-in words\r\n"
        "\"\"\"><script>\",OPC,1,1,2026-12-21,09:30:00,91,92,1,0,UNHAPPY,\"!C\"\"><SC.KVL\",48,48,,"
        "finished,Built-in words\r\n"
        "'=1+2,OPC,1,1,2026-12-21,09:30:00,90,92,0,2,ARTIST,!C=1+2.KVL,48,48,,finished,Built-in "
        "words\r\n"
        "EVA,OPC,1,1,2026-12-21,09:30:00,-3,92,7,2,UNHAPPY LEGGINGS,!CEVA.KVL,12,48,\"stopped at "
        "word 12 of 48, saved before the end\",saved before the end,Built-in words\r\n"
        "MARIA,OPD,1,2,2026-12-21,09:30:00,82,92,7,3,UNHAPPY TURKISH "
        "MIDNIGHT,!DMARIA.KVL.~1~,48,48,,finished,Built-in words\r\n"
        "MARIA,OPD,2,2,2026-12-22,10:15:42,91,92,1,0,TURKISH,!DMARIA.KVL,48,48,,finished,Built-in "
        "words\r\n"
        "MARIANNE,OPD,1,1,2026-12-21,11:00:00,91,92,1,0,UNHAPPY,!DMARIA.KVL.~2~,48,48,,finished,"
        "Built-in words\r\n"
        "TOM,OPE,1,1,2026-12-21,09:30:00,91,92,1,0,UNHAPPY,!EBOB.KVL,48,48,,finished,Built-in "
        "words\r\n";
    EXPECT_EQ(written("class-students.csv"), std::string(kByteOrderMark) + students);
    // Only each student's latest attempt counts here: MARIA missed MIDNIGHT in her first try, yet
    // its row shows none. UNHAPPY was missed by 7 students in the first question and 2 in the
    // second, but DANA is in both groups, so 8 missed either: 8 of 12 is 66.7 % and the facility
    // index is 1 - 8/12 = 0.33. The common wrong answer stays empty because no replies were kept.
    const std::string words =
        "Number,Word,Missed the prefix/suffix question,Missed the part-of-speech question,Missed "
        "either,Share who missed it (%),Students who reached it,Wrong prefix/suffix answers,Wrong "
        "part-of-speech answers,Facility index,\"Right first time, prefix/suffix\",Students asked "
        "the part-of-speech question,\"Right first time, part of speech\",Most common wrong "
        "answer,Students who gave it,Students whose replies were kept,List\r\n"
        "3,UNHAPPY,7,2,8,66.7,12,10,2,0.33,5,12,10,,0,0,Built-in words\r\n"
        "20,ARTIST,0,1,1,10.0,10,0,2,0.90,10,10,9,,0,0,Built-in words\r\n"
        "14,INVENTION,1,0,1,10.0,10,1,0,0.90,9,10,10,,0,0,Built-in words\r\n"
        "5,LEGGINGS,1,1,1,8.3,12,3,2,0.92,11,12,11,,0,0,Built-in words\r\n"
        "2,QUIZZES,1,1,1,8.3,12,2,1,0.92,11,12,11,,0,0,Built-in words\r\n"
        "7,CLEANER,1,0,1,8.3,12,1,0,0.92,11,12,12,,0,0,Built-in words\r\n"
        "9,TURKISH,1,0,1,8.3,12,1,0,0.92,11,12,12,,0,0,Built-in words\r\n"
        "1,SAYING,0,0,0,0.0,12,0,0,1.00,12,12,12,,0,0,Built-in words\r\n"
        "4,REWRITE,0,0,0,0.0,12,0,0,1.00,12,12,12,,0,0,Built-in words\r\n"
        "6,REPEAT,0,0,0,0.0,12,0,0,1.00,12,0,0,,0,0,Built-in words\r\n"
        "8,CAREFUL,0,0,0,0.0,12,0,0,1.00,12,12,12,,0,0,Built-in words\r\n"
        "10,USUALLY,0,0,0,0.0,12,0,0,1.00,12,11,11,,0,0,Built-in words\r\n"
        "11,RUSSIAN,0,0,0,0.0,11,0,0,1.00,11,11,11,,0,0,Built-in words\r\n"
        "12,ACTOR,0,0,0,0.0,11,0,0,1.00,11,10,10,,0,0,Built-in words\r\n"
        "13,CLASSICAL,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "15,DANGEROUS,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "16,PERCENT,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "17,MOVIES,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "18,REMEMBER,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "19,KIDNAP,0,0,0,0.0,10,0,0,1.00,10,0,0,,0,0,Built-in words\r\n"
        "21,ERASER,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "22,HOUSEWIFE,0,0,0,0.0,10,0,0,1.00,10,0,0,,0,0,Built-in words\r\n"
        "23,JAPANESE,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "24,CASSETTE,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "25,OFFICER,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "26,DISLIKE,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "27,TWELFTH,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "28,NATIONAL,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "29,FAMOUS,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "30,MIDNIGHT,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "31,CALCULATOR,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "32,ALOUD,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "33,PRONUNCIATION,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "34,OUTER,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "35,QUESTIONNAIRE,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "36,GRANDFATHER,0,0,0,0.0,10,0,0,1.00,10,0,0,,0,0,Built-in words\r\n"
        "37,FARMER,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "38,TRACTOR,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "39,MEETING,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "40,HELPER,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "41,CONVERSATION,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "42,MANAGER,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "43,RULER,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "44,EXPRESSION,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "45,POSTER,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "46,PRESENTATION,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "47,SINCERELY,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n"
        "48,DOCTOR,0,0,0,0.0,10,0,0,1.00,10,10,10,,0,0,Built-in words\r\n";
    // Rows run from the largest share missed to the smallest, then by wrong answers, then by
    // number. The share is taken of those who reached the word: carl stopped at word 10 and EVA at
    // 12, so one miss of INVENTION is 1 of 10 and stands above LEGGINGS with 1 of 12.
    EXPECT_EQ(written("class-words.csv"), std::string(kByteOrderMark) + words);
}

TEST_F(ClassFolderTest, TheSummaryListsStudentsBySectionThenNameAndEveryFileLeftOut) {
    ASSERT_EQ(status, 0) << err.str();
    std::vector<std::string> lines;
    std::istringstream text(out.str());
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    // The heading and 12 students; the fixed indexes below would otherwise read past the end.
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(
        lines[0],
        "Student     Section  Date        Time      Score  Wrong first  Wrong second  Reached  "
        "Attempts  Unfinished");
    EXPECT_EQ(
        lines[1],
        "ANNA        OPA      2026-12-21  09:30:00  92/92  0            0             48/48    "
        "1");
    // Columns are at least two spaces apart, so the first double space ends the name, even for the
    // ten characters of "\"><script>", which fill the column.
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= 12; ++i) {
        names.push_back(lines[i].substr(0, lines[i].find("  ")));
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"ANNA", "BEN", "Zo\xC3\xAB", "<b>x", "carl", "DANA",
                                        "\"><script>", "=1+2", "EVA", "MARIA", "MARIANNE", "TOM"}));
    // Row 10 is MARIA, as the heading is row 0.
    EXPECT_NE(lines[10].find("2026-12-22  10:15:42  91/92  1            0             48/48    2"),
              std::string::npos)
        << "MARIA's latest attempt, of two";
    // The first empty line ends the table. Comparing everything after it in full also proves that
    // notes.txt is passed over without a mention, while LEVELS.KVL is listed for its extension.
    const std::string rest = out.str().substr(out.str().find("\n\n"));
    EXPECT_EQ(rest,
              "\n\nWorth a look:\n"
              "  !EBOB.KVL: line 1 names !ETOM.KVL, the file of TOM (OPE): renamed or copied from "
              "another file?\n"
              "  !DMARIA.KVL.~2~: holds the results of MARIANNE (OPD), not of MARIA (OPD): their "
              "logins share a score file name\n"
              "\nSkipped:\n"
              "  !.KVL: saved before a student had logged in: it holds no results\n"
              "  !FLIAM.KVL: lines end in LF instead of CR LF\n"
              "  !FNOOR.KVL: cut short: line 35 has no line end\n"
              "  LEVELS.KVL: not a score file: it does not begin with \"!\"\n"
              "\n12 students, best possible score 92. Written to out: class-report.html, "
              "class-students.csv, class-words.csv, class-averages.csv, class-students.html\n");
}

TEST_F(ClassFolderTest, ThePageShowsNamesAndFiguresAsTextAndLoadsNothing) {
    ASSERT_EQ(status, 0) << err.str();
    const std::string page = written("class-report.html");
    // The minus sign is a literal of its own because a hex escape takes in every hex digit that
    // follows: joined up, \x92 and 3 would be read as one number. EVA's grid cells are words 3, 4
    // and 5, with 4 + 0 wrong answers, none, and 3 + 2.
    for (const char* shown : {
             "<th scope=\"row\">&lt;b&gt;x</th>",
             "<th scope=\"row\">&quot;&gt;&lt;script&gt;</th>",
             "<th scope=\"row\">Zo\xC3\xAB</th>",
             "<th scope=\"row\">=1+2</th>",
             "92 / 92",
             "\xE2\x88\x92"
             "3 / 92",  // EVA's negative score, with a minus sign
             "<td class=\"h3\">4</td><td></td><td class=\"h3\">5</td>",  // EVA in the grid
             "8 of 12 (66.7 %)",                                         // UNHAPPY
             "12 students \xC2\xB7 13 score files read, 4 skipped",
             "!DMARIA.KVL.~2~",
             "cut short: line 35 has no line end",
             "@page { size: A4 landscape;",
             "default-src 'none'",
         }) {
        EXPECT_NE(page.find(shown), std::string::npos) << shown;
    }
    // The first two would appear if a login were put in unescaped; the others are the ways a page
    // refers to something outside itself. The policy text "default-src 'none'" does not match
    // "src=".
    for (const char* absent : {"<script", "<b>x", "http:", "https:", "src=", "@import", "url("}) {
        EXPECT_EQ(page.find(absent), std::string::npos) << absent;
    }
}

// MARIA and MARIANNE share a score file name, so attempts have to be grouped by the login inside
// the file.
TEST_F(ClassFolderTest, HistoryKeepsEachStudentsAttemptsApart) {
    const ScoreFolder folder = readScoreFolder(dir.path());
    const ClassResults results = gatherClassResults(folder.files, builtInWordTable());
    EXPECT_EQ(results.maximumScore, 92);
    EXPECT_EQ(results.attemptCount(), 13);
    EXPECT_EQ(results.earlierAttemptCount(), 1);
    // Points into results.students, which must not change while it is in use.
    const StudentHistory* maria = nullptr;
    for (const StudentHistory& student : results.students) {
        if (student.loginName == "MARIA") {
            maria = &student;
        }
        if (student.loginName == "MARIANNE") {
            ASSERT_EQ(student.attempts.size(), 1u);
            EXPECT_EQ(student.latest().file, "!DMARIA.KVL.~2~");
        }
    }
    ASSERT_NE(maria, nullptr);
    ASSERT_EQ(maria->attempts.size(), 2u);
    EXPECT_EQ(maria->first().file, "!DMARIA.KVL.~1~");
    EXPECT_EQ(maria->first().record.score, 82);
    // Best goes by score, 91 against 82, and here it is also the latest.
    EXPECT_EQ(maria->best().file, "!DMARIA.KVL");
    EXPECT_EQ(maria->latest().file, "!DMARIA.KVL");
}

// All of ANNA's saves carry the same time, so only the backup numbers can put them in order.
TEST(ClassResults, AttemptsInTheOrderOfArrivalAndABackupOfTheSameSaveOnce) {
    TempDirectory dir;
    const LocalTime same{2026, 12, 22, 9, 0, 0, 0};
    saveLesson(SavedLesson("ANNA", "OPC").missed(3, 2, 0).savedAt(same));
    // Renaming frees the plain name for the next save.
    keepAsBackup("!CANNA.KVL", 1);
    saveLesson(SavedLesson("ANNA", "OPC").missed(3, 1, 0).savedAt(same));
    keepAsBackup("!CANNA.KVL", 2);
    saveLesson(SavedLesson("ANNA", "OPC").savedAt(same));
    // A save that failed after keeping the current file: its backup is that same file.
    std::filesystem::copy_file("!CANNA.KVL", "!CANNA.KVL.~3~");
    // A backup dated far ahead (a sender's clock, or a forged file) is still the earlier save:
    // the order of arrival decides, not the date inside.
    saveLesson(SavedLesson("BEN", "OPC").savedAt({2099, 12, 31, 8, 0, 0, 0}));
    keepAsBackup("!CBEN.KVL", 1);
    saveLesson(SavedLesson("BEN", "OPC").missed(1, 1, 0).savedAt(same));

    const ClassResults results =
        gatherClassResults(readScoreFolder(dir.path()).files, builtInWordTable());
    ASSERT_EQ(results.students.size(), 2u);
    std::vector<std::string> files;
    for (const Attempt& attempt : results.students[0].attempts) {
        files.push_back(attempt.file);
    }
    // Backup 3 is dropped as a copy of the current file, leaving scores of 90, 91 and 92.
    EXPECT_EQ(files, (std::vector<std::string>{"!CANNA.KVL.~1~", "!CANNA.KVL.~2~", "!CANNA.KVL"}));
    EXPECT_EQ(results.students[0].best().record.score, 92);
    // Sorting by date would put the 2099 save last and make it the latest.
    EXPECT_EQ(results.students[1].latest().file, "!CBEN.KVL");
    EXPECT_EQ(results.students[1].first().file, "!CBEN.KVL.~1~");
    // Neither the repeated save nor the far date is reported as a problem.
    EXPECT_TRUE(results.notices.empty());
    EXPECT_TRUE(results.skipped.empty());
}

}  // namespace
}  // namespace talmiro::testing
