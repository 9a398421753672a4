// The report over saves that kept their details: how far each attempt got and how it ended,
// results grouped by the list they were made with, and the per-word figures computed from
// every reply, against a model of the scripted answers.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/word_points.h"
#include "report/answer_model.h"
#include "report/class_csv.h"
#include "report/class_folder.h"
#include "report/class_page.h"
#include "report/class_results.h"
#include "report/class_summary.h"
#include "report/csv_rows.h"
#include "report/detail_folder.h"
#include "report/report_command.h"
#include "report/score_folder.h"
#include "report/student_page.h"

namespace talmiro::testing {
namespace {

// Gives each test a folder of its own holding the class of unitFourClass: five students and six
// attempts at one four-word list, each with its record. The members are built in the order they
// are declared, and that order matters: keepListCopy writes to a relative path, so dir must have
// made its folder first, and it needs table filled.
struct DetailFolderTest : ::testing::Test {
    TempDirectory dir;
    WordTable table = unitFour();
    ListIdentity unit = keepListCopy(table, "Unit 4: people and jobs");

    DetailFolderTest() {
        for (const ScriptedLesson& lesson : unitFourClass()) {
            const std::string name = saveScripted(lesson, table, unit);
            // EVA's first attempt is kept as !BEVA.KVL.~1~ before her second is saved under the
            // same name, so the folder ends up with both and she has two attempts.
            if (lesson.login == "EVA" && lesson.ending != LessonEnding::Finished) {
                keepAsBackup(name, 1);
            }
        }
    }
    FolderResults gather(const ReportFilter& filter = {}) const {
        return gatherFolderResults(readScoreFolder(dir.path()), dir.path(), filter);
    }
};

// Returns a reference into results, which must therefore outlive it. A missing student throws, so
// the test fails with the login in its message instead of reading a student that is not there.
const StudentHistory& studentNamed(const ClassResults& results, const std::string& login) {
    for (const StudentHistory& student : results.students) {
        if (student.loginName == login) {
            return student;
        }
    }
    throw std::runtime_error("no student " + login);
}

TEST_F(DetailFolderTest, PerWordFiguresEqualTheModelOfTheScriptedAnswers) {
    const FolderResults results = gather();
    ASSERT_EQ(results.lists.size(), 1u);
    const ClassResults& list = results.lists[0];
    const std::map<int, WordModel> model = modelOfLatest(unitFourClass(), table);
    ASSERT_EQ(list.wordTallies.size(), 4u);
    for (const WordTally& tally : list.wordTallies) {
        SCOPED_TRACE(tally.word);
        expectTallyMatches(tally, model.at(tally.index));
    }
    // In words, as a teacher reads it; the words that need teaching first come first.
    EXPECT_EQ(list.wordTallies[0].word, "UNKIND");
    // From the latest attempts: BEN and CARL first typed 2, which is SUFFIX, while DANA typed 9,
    // which is only asked again, and then 0. So two of five gave SUFFIX, and it beats DANA's
    // NEITHER.
    EXPECT_EQ(commonWrongText(list.wordTallies[0]), "2 of 5 answered SUFFIX for UNKIND");
    // ANNA and EVA answered UNKIND without a wrong reply, and 2 of 5 is 0.40. TABLE closes the
    // list: four students reached it, as CARL stopped at word 3, and just BEN answered wrongly,
    // with 1 before 0.
    EXPECT_EQ(list.wordTallies[0].facilityText(), "0.40");
    EXPECT_EQ(list.wordTallies.back().word, "TABLE");
}

TEST_F(DetailFolderTest, UnfinishedAttemptsAreMarkedAndKeptOutOfFirstAndBest) {
    const FolderResults results = gather();
    const ClassResults& list = results.lists.at(0);
    const StudentHistory& carl = studentNamed(list, "CARL");
    ASSERT_EQ(carl.attempts.size(), 1u);
    EXPECT_TRUE(carl.latest().unfinished);
    EXPECT_EQ(carl.latest().wordsReached, 3);
    EXPECT_EQ(carl.latest().progressText(list.wordCount), "stopped at word 3 of 4, F10");
    // The only attempt: first and best all the same.
    EXPECT_EQ(&carl.first(), &carl.latest());
    // Addresses are compared, so it must be the very same attempt and not one with equal figures.
    // With no finished attempt to choose, first and best fall back to the unfinished one.
    EXPECT_EQ(&carl.best(), &carl.latest());

    const StudentHistory& eva = studentNamed(list, "EVA");
    ASSERT_EQ(eva.attempts.size(), 2u);
    // Both of EVA's saves carry the same date and time, so the order cannot come from the clock;
    // the backup ~1~ still has to stand before the file that replaced it.
    EXPECT_EQ(eva.attempts[0].progressText(list.wordCount),
              "stopped at word 2 of 4, window closed");
    // The backup is older but unfinished, so first and best both pass over it to the finished
    // save.
    EXPECT_EQ(eva.first().file, "!BEVA.KVL");
    EXPECT_EQ(eva.best().file, "!BEVA.KVL");
    EXPECT_FALSE(studentNamed(list, "ANNA").latest().unfinished);

    // Everywhere the attempt is shown.
    const std::string csv = studentsCsv(results);
    // CARL's row worked out: 4 right replies less 5 wrong ones give -1, of 7 possible (four
    // affixes and three classes). The wrong ones are 4 for the affix (2 for UNKIND, 0 and 1 for
    // PLAYER, 0 for QUICKLY) and 1 for the class (3 for PLAYER). The progress text is quoted
    // because it holds a comma.
    EXPECT_NE(
        csv.find("CARL,OPB,1,1,2026-12-21,09:30:00,-1,7,4,1,UNKIND PLAYER QUICKLY,!BCARL.KVL,3,4,"
                 "\"stopped at word 3 of 4, F10\",F10,Unit 4: people and jobs\r\n"),
        std::string::npos)
        << csv;
    EXPECT_NE(folderSummary(results).find("  stopped at word 3 of 4, F10\n"), std::string::npos)
        << folderSummary(results);
    EXPECT_NE(folderPage(results, {"class", "2026-12-25 10:00"})
                  .find("unfinished: stopped at word 3 of 4, F10"),
              std::string::npos);
}

// The class server's record of a browser's lesson does not say how it ended: every word reached
// and the last one finished is a finished lesson, anything less is not.
TEST(ReportDetails, ARecordWithoutItsEndingIsJudgedByItsWords) {
    TempDirectory dir;
    const WordTable table = unitFour();
    const ListIdentity unit = keepListCopy(table, "Unit 4");
    saveScripted({"ANNA", "OPA", kAllRight, LessonEnding::Unknown}, table, unit);
    // Both of BEN's words are finished, so it is the count, 2 of 4, that makes his attempt
    // unfinished.
    saveScripted({"BEN", "OPA", {kAllRight[0], kAllRight[1]}, LessonEnding::Unknown}, table, unit);
    const FolderResults results = gatherFolderResults(readScoreFolder(dir.path()), dir.path());
    const ClassResults& list = results.lists.at(0);
    EXPECT_FALSE(studentNamed(list, "ANNA").latest().unfinished);
    EXPECT_EQ(studentNamed(list, "ANNA").latest().ending, "finished");
    EXPECT_EQ(studentNamed(list, "BEN").latest().progressText(list.wordCount),
              "stopped at word 2 of 4, ending not recorded");
}

// A wrong answer is counted once per student by its name, however it was typed ("02" and "2"
// both say SUFFIX), and of answers given by as many students the first in alphabetical order
// wins, whether a reply names a question's answer or is text of its own.
TEST(ReportDetails, AWrongAnswerIsCountedOncePerStudentByItsName) {
    TempDirectory dir;
    const WordTable table = unitFour();
    const ListIdentity unit = keepListCopy(table, "Unit 4");
    // UNKIND takes PREFIX (1) and ADJECTIVE (3); PLAYER takes SUFFIX (2) and NOUN (2).
    const auto lesson = [](std::string login, std::vector<std::string> unkind,
                           std::vector<std::string> player) {
        // PLAYER's affix is answered right in all three lessons, so its common wrong answer
        // depends on the class replies alone. Two words of four are scripted, hence the ending by
        // hotkey.
        return ScriptedLesson{std::move(login),
                              "OPA",
                              {{std::move(unkind), {"3"}}, {{"2"}, std::move(player)}},
                              LessonEnding::Hotkey};
    };
    // ANNA says SUFFIX twice, as 02 and as 2, and must count once. With BEN that makes two
    // students of three, ahead of CARL's X and 0 with one student each.
    saveScripted(lesson("ANNA", {"02", "2", "1"}, {"X", "2"}), table, unit);
    saveScripted(lesson("BEN", {"2", "1"}, {"1", "2"}), table, unit);
    saveScripted(lesson("CARL", {"X", "0", "1"}, {"2"}), table, unit);
    const FolderResults results = gatherFolderResults(readScoreFolder(dir.path()), dir.path());
    ASSERT_EQ(results.lists.size(), 1u);
    std::map<std::string, std::string> common;
    for (const WordTally& tally : results.lists[0].wordTallies) {
        common[tally.word] = commonWrongText(tally);
    }
    EXPECT_EQ(common["UNKIND"], "2 of 3 answered SUFFIX for UNKIND");
    // "X" (in quotes) and VERB by one student each: the quoted text comes first.
    EXPECT_EQ(common["PLAYER"], "1 of 3 answered \"X\" for PLAYER");
}

// The class page and the students' page of a large class are handed on in pieces; put
// together they are the pages made whole, and a piece that cannot be written stops the rest.
TEST(ReportDetails, PagesWrittenInPiecesAreThePagesMadeWhole) {
    TempDirectory dir;
    // Logins run from SAA to SPJ, all different because 400 is below 26 times 26; a repeated one
    // would turn two students into one with two attempts. Word numbers stay within 1 to 48, the
    // length of the built-in list.
    for (int n = 0; n < 400; ++n) {
        const std::string login = {'S', static_cast<char>('A' + n / 26 % 26),
                                   static_cast<char>('A' + n % 26)};
        saveLesson(SavedLesson(login, n % 2 ? "OPA" : "OPB").missed(1 + n % 48, 1, n % 2));
    }
    const FolderResults results = gatherFolderResults(readScoreFolder(dir.path()), dir.path());
    const PageContext context{"class", "2026-12-25 10:00"};
    const std::vector<std::vector<std::string>> anchors = studentPageNames(results);
    struct Page {
        std::string whole;
        std::function<bool(const std::function<bool(std::string_view)>&)> write;
    };
    const Page pages[] = {
        {folderPage(results, context),
         [&](const auto& write) { return writeFolderPage(results, context, {}, nullptr, write); }},
        {studentsPage(results, anchors, context),
         [&](const auto& write) { return writeStudentsPage(results, anchors, context, write); }},
    };
    for (const Page& page : pages) {
        std::string joined;
        int pieces = 0;
        EXPECT_TRUE(page.write([&](std::string_view piece) {
            joined += piece;
            ++pieces;
            return true;
        }));
        EXPECT_EQ(joined, page.whole);
        // More than one piece is needed, or the comparison above would say nothing about joining
        // them.
        EXPECT_GT(pieces, 1);
        int tried = 0;
        // The comma operator counts the call and then returns false, so the first piece is
        // refused; tried must stay at 1 because nothing may follow a refused piece.
        EXPECT_FALSE(page.write([&](std::string_view) { return ++tried, false; }));
        EXPECT_EQ(tried, 1);
    }
}

TEST(ReportDetails, AnAttemptWithoutRecordIsJudgedFromItsScoreFile) {
    TempDirectory dir;
    saveLesson(SavedLesson("ZED", "OPA").upTo(20).savedAt({2026, 12, 21, 9, 0, 0, 0}));
    // Each save keeps the file it replaces as a backup.
    saveLesson(SavedLesson("ZED", "OPA").savedAt({2026, 12, 22, 9, 0, 0, 0}).scored(50));
    saveLesson(SavedLesson("ZED", "OPA").upTo(30).savedAt({2026, 12, 23, 9, 0, 0, 0}));
    const FolderResults results = gatherFolderResults(readScoreFolder(dir.path()), dir.path());
    ASSERT_EQ(results.lists.size(), 1u);
    const ClassResults& list = results.lists[0];
    // No record names a list for these saves, so they count as made with the built-in one, whose
    // length is the 48 in the progress text.
    EXPECT_TRUE(list.list.builtIn);
    const StudentHistory& zed = list.students.at(0);
    ASSERT_EQ(zed.attempts.size(), 3u);
    EXPECT_EQ(zed.attempts[0].progressText(48), "stopped at word 20 of 48, saved before the end");
    // The second save sets no upTo and is taken as complete, so it counts as finished although no
    // record says so.
    EXPECT_EQ(zed.attempts[1].ending, "finished");
    // The unfinished ones score lower or higher: only the finished one is first and best.
    EXPECT_EQ(zed.first().record.score, 50);
    EXPECT_EQ(zed.best().record.score, 50);
    EXPECT_EQ(zed.latest().wordsReached, 30);
}

TEST(ReportDetails, ResultsAreGroupedUnderTheListTheyWereMadeWith) {
    TempDirectory dir;
    // The built-in list, without records as before.
    saveLesson(SavedLesson("ZED", "OPA"));
    // Two teacher lists, and one of them changed after a save: a list of its own.
    const WordTable unit = unitFour();
    const ListIdentity four = keepListCopy(unit, "Unit 4");
    WordTable changed = unit;
    // One word differs while the title stays the same. The digest is taken over the whole list as
    // written, so this list gets another identity and BEN's results must not be mixed with ANNA's.
    changed[2] = wordEntry("SINGER", "SING", "ER", AffixSuffix, ClassNoun, 0, "ONE WHO SINGS.");
    const ListIdentity fourChanged = keepListCopy(changed, "Unit 4");
    const WordTable three = tableOf({
        wordEntry("REDO", "DO", "RE", AffixPrefix, ClassVerb, 0, "DO AGAIN."),
        wordEntry("SOFA", "x", "x", AffixNeither, ClassNoun, 0, "A SEAT."),
        wordEntry("SOFTLY", "SOFT", "LY", AffixSuffix, ClassAdverb, 0, "IN A SOFT WAY."),
    });
    const ListIdentity five = keepListCopy(three, "Unit 5");
    saveScripted({"ANNA", "OPA", kAllRight}, unit, four);
    saveScripted({"BEN", "OPB", kAllRight}, changed, fourChanged);
    saveScripted({"CARL", "OPB", {{{"1"}, {"1"}}, {{"0"}, {}}, {{"1", "2"}, {"4"}}}}, three, five);
    // A list whose copy is gone: its words by number, and a note.
    ListIdentity lost{sha256Digest("gone"), "Unit 6", false};
    // No copy is kept for lost, so the report has no words to look up. The small table serves
    // saveScripted alone, which needs the right answers to count the wrong ones.
    saveScripted({"DANA", "OPC", {{{"0"}, {}}, {{"0"}, {}}}},
                 tableOf({
                     wordEntry("A", "x", "x", 0, 2, 0, ""),
                     wordEntry("B", "x", "x", 0, 2, 0, ""),
                 }),
                 lost);

    const FolderResults results = gatherFolderResults(readScoreFolder(dir.path()), dir.path());
    struct Expected {
        std::string title;
        std::string student;
        int maximum;
        std::vector<std::string> words;
    };
    // The maximum is one point for each affix and one for each class that is asked: Unit 4 has 4 +
    // 3 = 7, as TABLE has no class question, and Unit 5 has 3 + 2 = 5 because of SOFA. A list
    // without its copy has maximum 0 and numbered words.
    const Expected expected[] = {
        {std::string(kBuiltInListTitle), "ZED", maximumScore(builtInWordTable()), {}},
        {"Unit 4", "ANNA", 7, {"UNKIND", "PLAYER", "QUICKLY", "TABLE"}},
        {"Unit 4", "BEN", 7, {"UNKIND", "SINGER", "QUICKLY", "TABLE"}},
        {"Unit 5", "CARL", 5, {"REDO", "SOFA", "SOFTLY"}},
        {"Unit 6", "DANA", 0, {"word 1", "word 2"}},
    };
    ASSERT_EQ(results.lists.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const ClassResults& list = results.lists[i];
        SCOPED_TRACE(expected[i].student);
        // Two lists of one title keep apart by their digests, in either order.
        const ClassResults* found = &list;
        if (expected[i].title == "Unit 4" && list.students.at(0).loginName != expected[i].student) {
            // Positions 1 and 2 hold the two lists called Unit 4, so the twin of 1 is 2 and the
            // twin of 2 is 1.
            found = &results.lists[i == 1 ? 2 : 1];
        }
        EXPECT_EQ(found->list.title, expected[i].title);
        ASSERT_EQ(found->students.size(), 1u);
        EXPECT_EQ(found->students[0].loginName, expected[i].student);
        EXPECT_EQ(found->maximumScore, expected[i].maximum);
        // ZED's case gives no words, which skips this check for the long built-in list. Words are
        // numbered from 1, so element 0 is no word and is left out of the comparison.
        if (!expected[i].words.empty()) {
            EXPECT_EQ(std::vector<std::string>(found->words.begin() + 1, found->words.end()),
                      expected[i].words);
        }
    }
    EXPECT_FALSE(results.lists[4].listKnown);
    ASSERT_EQ(results.notices.size(), 1u);
    EXPECT_NE(results.notices[0].text.find("\"Unit 6\" is missing"), std::string::npos);
    // The page and the table say which list each part is.
    const std::string page = folderPage(results, {"class", "2026-12-25 10:00"});
    EXPECT_NE(page.find("Word list: Unit 5</h2>"), std::string::npos);
    EXPECT_NE(folderSummary(results).find("Word list: Unit 5 (3 words, best possible score 5)"),
              std::string::npos);
}

TEST(ReportDetails, AveragesAndMedians) {
    struct Case {
        std::vector<long long> scores;
        int students;
        const char* mean;
        const char* median;
    };
    // No scores give empty text and not 0.0. Otherwise there is one decimal: 5 / 3 becomes 1.7 and
    // 283 / 4 = 70.75 becomes 70.8. The median needs the scores in order: of 92, 10, 91 and 90 the
    // middle two are 90 and 91, which gives 90.5.
    const Case cases[] = {
        {{}, 0, "", ""},
        {{7}, 1, "7.0", "7.0"},
        {{1, 2}, 2, "1.5", "1.5"},
        {{2, 1, 2}, 3, "1.7", "2.0"},
        {{-3, 0}, 2, "-1.5", "-1.5"},
        {{-1, 0, 0}, 3, "-0.3", "0.0"},
        {{92, 10, 91, 90}, 4, "70.8", "90.5"},
    };
    for (const Case& c : cases) {
        std::vector<StudentHistory> students;
        for (long long score : c.scores) {
            StudentHistory student;
            student.section = "OPA";
            // With a single attempt the first, the best and the latest are the same, so the
            // expected figures do not depend on which of them is averaged.
            student.attempts.emplace_back();
            student.attempts.back().record.score = score;
            students.push_back(std::move(student));
        }
        const ScoreStats stats = scoreStats(students, nullptr);
        EXPECT_EQ(stats.students, c.students);
        EXPECT_EQ(stats.mean, c.mean) << c.students;
        EXPECT_EQ(stats.median, c.median) << c.students;
        const std::string other = "OPB";
        // A null section means the whole class; a pointer to a name narrows it. All students here
        // are in OPA, so OPB has none.
        EXPECT_EQ(scoreStats(students, &other).students, 0);
    }
}

TEST_F(DetailFolderTest, FiltersBySectionAndDate) {
    // FRED's save is a week later than the others, which are all of 21 December, so the date
    // limits have something to separate.
    saveScripted({"FRED", "OPC", kAllRight, LessonEnding::Finished, {2026, 12, 28, 9, 0, 0, 0}},
                 table, unit);
    const auto logins = [](const FolderResults& results) {
        std::vector<std::string> names;
        for (const ClassResults& list : results.lists) {
            for (const StudentHistory& student : list.students) {
                names.push_back(student.loginName);
            }
        }
        return names;
    };
    using Names = std::vector<std::string>;
    // The three fields are section, first day and last day, and an empty one sets no limit. EVA
    // has two attempts but is listed once, as one student.
    EXPECT_EQ(logins(gather({"OPB", "", ""})), (Names{"CARL", "DANA", "EVA"}));
    EXPECT_EQ(logins(gather({"opc", "", ""})), (Names{"FRED"}));
    EXPECT_EQ(logins(gather({"", "2026-12-22", ""})), (Names{"FRED"}));
    // Both limits are inclusive: the same day as start and end keeps the attempts of that day.
    EXPECT_EQ(logins(gather({"", "2026-12-21", "2026-12-21"})),
              (Names{"ANNA", "BEN", "CARL", "DANA", "EVA"}));
    EXPECT_TRUE(logins(gather({"OPA", "2026-12-28", "2026-12-31"})).empty());

    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(
        runReportCommand({"--section=OPC", "--since=2026-12-01", "--until=2026-12-31", "--out=out"},
                         out, err),
        report_status::Written)
        << err.str();
    EXPECT_NE(
        fileContent("out/class-report.html").find("only section OPC, 2026-12-01 to 2026-12-31"),
        std::string::npos);
    EXPECT_EQ(fileContent("out/class-students.csv").find("ANNA"), std::string::npos);

    struct Bad {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Bad bad[] = {
        {{"--since=2026-13-01"}, "--since needs a date as YYYY-MM-DD, not '2026-13-01'"},
        {{"--until=1.12.2026"}, "--until needs a date as YYYY-MM-DD, not '1.12.2026'"},
        {{"--section="}, "--section needs a section, such as --section=OPC"},
        {{"--since=2026-12-31", "--until=2026-12-01"},
         "--since 2026-12-31 is after --until 2026-12-01"},
    };
    for (const Bad& b : bad) {
        std::ostringstream badOut;
        std::ostringstream badErr;
        EXPECT_EQ(runReportCommand(b.arguments, badOut, badErr), report_status::BadCommandLine);
        EXPECT_EQ(badErr.str(), "talmiro report: " + b.message + " (try talmiro report --help)\n");
    }
    std::ostringstream noneOut;
    std::ostringstream noneErr;
    // A section nobody is in ends like a folder without score files, and the message names the
    // section so that a mistyped one is noticed.
    EXPECT_EQ(runReportCommand({"--section=OPF"}, noneOut, noneErr), report_status::NoScoreFile);
    EXPECT_NE(noneErr.str().find("(section OPF)"), std::string::npos) << noneErr.str();
}

}  // namespace
}  // namespace talmiro::testing

namespace talmiro::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The ampersand's own entity comes last: were it done first, a text that reads "&lt;", written as
// "&amp;lt;" in the page, would end up as "<".
std::string unescaped(std::string text) {
    const std::pair<std::string, std::string> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities) {
        // The search goes on after the character just put in, so a restored ampersand is not read
        // as the start of another entity.
        for (std::size_t at = text.find(entity); at != std::string::npos;
             at = text.find(entity, at + plain.size())) {
            text.replace(at, entity.size(), plain);
        }
    }
    return text;
}

// The body rows of the first table after `marker` in the page, each cell's text without tags.
Rows pageRows(const std::string& page, const std::string& marker) {
    // If the marker or the table is missing, start and end become npos, the loop below does not
    // run and no rows come back; the callers' size checks then fail.
    const std::size_t start = page.find("<tbody>", page.find(marker));
    const std::size_t end = page.find("</tbody>", start);
    Rows rows;
    for (std::size_t at = page.find("<tr", start); at < end; at = page.find("<tr", at + 1)) {
        const std::size_t rowEnd = page.find("</tr>", at);
        std::vector<std::string> cells;
        for (std::size_t c = page.find("<t", at + 3); c < rowEnd; c = page.find("<t", c + 1)) {
            if (page.compare(c, 3, "<th") != 0 && page.compare(c, 3, "<td") != 0) {
                continue;
            }
            const std::size_t open = page.find('>', c) + 1;
            const std::size_t close =
                page.find(page.compare(c, 3, "<th") == 0 ? "</th>" : "</td>", open);
            std::string text;
            bool inTag = false;
            // What stands between < and > is dropped, which joins the texts around a tag without a
            // space. Entities are turned back after that, so an escaped < in the text is not
            // mistaken for a tag.
            for (char ch : page.substr(open, close - open)) {
                if (ch == '<') {
                    inTag = true;
                } else if (ch == '>') {
                    inTag = false;
                } else if (!inTag) {
                    text += ch;
                }
            }
            cells.push_back(unescaped(text));
            c = close;
        }
        rows.push_back(std::move(cells));
        at = rowEnd;
    }
    return rows;
}

// The page writes a negative number with the minus sign U+2212 and the spreadsheet file with a
// hyphen, so -1 has to be changed before the two are compared.
std::string shownNumber(const std::string& figure) {
    return figure.starts_with("-") ? "\xE2\x88\x92" + figure.substr(1) : figure;
}

// Each student's page lists exactly the scripted mistakes of the latest attempt, with the answer
// given and the right one.
TEST_F(DetailFolderTest, TheStudentsPageListsTheScriptedMistakes) {
    const FolderResults results = gather();
    const ClassResults& list = results.lists.at(0);
    std::map<std::string, const ScriptedLesson*> latest;
    // Kept in a variable because latest points into it. The lessons are in order, so the later EVA
    // overwrites the earlier one and her unfinished attempt drops out.
    const std::vector<ScriptedLesson> lessons = unitFourClass();
    for (const ScriptedLesson& lesson : lessons) {
        latest[lesson.login] = &lesson;
    }
    const std::map<int, std::pair<std::string, std::string>> right = {
        {1, {"PREFIX", "ADJECTIVE"}},
        {2, {"SUFFIX", "NOUN"}},
        {3, {"SUFFIX", "ADVERB or ADJECTIVE"}},
        {4, {"NEITHER", ""}}};
    for (const StudentHistory& student : list.students) {
        SCOPED_TRACE(student.loginName);
        const ScriptedLesson& lesson = *latest.at(student.loginName);
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < lesson.words.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            const WordEntry& entry = table[index];
            std::vector<std::string> affix;
            for (const std::string& reply : lesson.words[i].affix) {
                // DANA's 9 for UNKIND is above the highest answer 2 and is left out; her 0 is
                // wrong and is listed.
                if (wrongReply(reply, entry.affixKind, -1, 2)) {
                    affix.push_back(affixWord(reply));
                }
            }
            std::vector<std::string> cls;
            for (const std::string& reply : lesson.words[i].cls) {
                if (wrongReply(reply, entry.wordClass, entry.altWordClass, 5)) {
                    cls.push_back(classWord(reply));
                }
            }
            const auto line = [&](const char* question, const std::vector<std::string>& given,
                                  const std::string& answer) {
                // For BEN's first word this gives "UNKIND / prefix/suffix / SUFFIX / PREFIX / NOT
                // KIND."; several wrong replies stand side by side with a space between.
                std::string text = entry.word + " / " + question + " /";
                for (const std::string& g : given) {
                    text += " " + g;
                }
                expected.push_back(text + " / " + answer + " / " + entry.hint);
            };
            if (!affix.empty()) {
                line("prefix/suffix", affix, right.at(index).first);
            }
            if (!cls.empty()) {
                line("part of speech", cls, right.at(index).second);
            }
        }
        std::vector<std::string> shown;
        for (const MissedAnswer& missed : missedAnswers(list, student.latest())) {
            std::string given = missed.given;
            // The report joins several answers with a comma, as in CARL's "NEITHER, PREFIX" for
            // PLAYER; taking the commas out gives the form built above. Each pass removes one, so
            // searching from the start again comes to an end.
            for (std::size_t at = given.find(", "); at != std::string::npos; at = given.find(", "))
                given.replace(at, 2, " ");
            shown.push_back(missed.word + " / " + missed.question + " / " + given + " / " +
                            missed.right + " / " + missed.hint);
        }
        EXPECT_EQ(shown, expected);
        const std::string page =
            studentSection(list, student, "here", {"class", "2026-12-25 10:00"});
        for (const MissedAnswer& missed : missedAnswers(list, student.latest())) {
            // The texts are searched for as they are, without entities. That works because none of
            // the latest attempts has an answer typed as text; EVA's X is in her earlier one.
            EXPECT_NE(page.find("<th scope=\"row\">" + missed.word + "</th><td>" + missed.question +
                                "</td><td>" + missed.given + "</td><td>" + missed.right + "</td>"),
                      std::string::npos);
        }
    }
    // The report links each student's page from the class table and writes it.
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runReportCommand({"--out=out"}, out, err), 0) << err.str();
    EXPECT_NE(fileContent("out/class-report.html")
                  .find("<th scope=\"row\"><a href=\"class-students.html#OPA-BEN\">BEN</a></th>"),
              std::string::npos);
    const std::string pages = fileContent("out/class-students.html");
    const auto part = [&](const std::string& anchor) {
        // Cuts out one student's article by its anchor, section then login. An unknown anchor
        // gives an empty string, so the searches below fail instead of matching another student's
        // chart.
        const std::size_t at = pages.find("<article class=\"student\" id=\"" + anchor + "\">");
        return at == std::string::npos ? std::string()
                                       : pages.substr(at, pages.find("</article>", at) - at);
    };
    EXPECT_NE(part("OPA-BEN").find("<circle class=\"dot\""), std::string::npos)
        << "one attempt: one point";
    EXPECT_NE(part("OPB-EVA").find("<polyline"), std::string::npos)
        << "two attempts: a line over time";
}

TEST_F(DetailFolderTest, EveryFigureOfThePageIsInTheSpreadsheetFiles) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runReportCommand({"--out=out"}, out, err), 0) << err.str();
    const std::string page = fileContent("out/class-report.html");

    // Students: the latest attempt of each, in the section order.
    const Rows students = readCsv(fileContent("out/class-students.csv"));
    Rows latest;
    for (std::size_t r = 1; r < students.size(); ++r) {
        // Columns 2 and 3 are the attempt's number and how many there are, so they are equal in
        // the latest one: EVA's row 1 of 2 is dropped and 2 of 2 is kept.
        if (students[r][2] == students[r][3]) {
            latest.push_back(students[r]);
        }
    }
    const Rows shownStudents = pageRows(page, "class=\"order-section\"");
    ASSERT_EQ(shownStudents.size(), latest.size());
    for (std::size_t r = 0; r < latest.size(); ++r) {
        const std::vector<std::string>& csv = latest[r];
        const std::vector<std::string>& shown = shownStudents[r];
        SCOPED_TRACE(csv[0]);
        ASSERT_EQ(shown.size(), 9u);
        EXPECT_EQ(shown[0], csv[0]);
        EXPECT_EQ(shown[1], csv[1]);
        EXPECT_EQ(shown[2], csv[4]);
        EXPECT_EQ(shown[3], csv[5]);
        // Score and maximum are two columns in the file and one cell on the page, so CARL's -1 and
        // 7 are put together before comparing.
        EXPECT_EQ(shown[4], shownNumber(csv[6]) + " / " + csv[7]);
        EXPECT_EQ(shown[5], csv[8]);
        EXPECT_EQ(shown[6], csv[9]);
        // The page parts the two texts by a tag, and pageRows drops tags without leaving a space,
        // so CARL's cell reads "3 of 4unfinished: stopped at word 3 of 4, F10".
        EXPECT_EQ(shown[7],
                  csv[12] + " of " + csv[13] + (csv[14].empty() ? "" : "unfinished: " + csv[14]));
        std::string missed = csv[10];
        // "UNKIND PLAYER QUICKLY" becomes "UNKIND, PLAYER, QUICKLY". The search resumes 2
        // characters on, past the comma and its space; any nearer and it would find the same space
        // again without end.
        for (std::size_t at = missed.find(' '); at != std::string::npos;
             at = missed.find(' ', at + 2)) {
            missed.replace(at, 1, ", ");
        }
        EXPECT_EQ(shown[8], missed);
    }

    // Words, in the same order.
    const Rows words = readCsv(fileContent("out/class-words.csv"));
    const Rows shownWords = pageRows(page, "id=\"words\"");
    ASSERT_EQ(shownWords.size() + 1, words.size());
    for (std::size_t r = 0; r < shownWords.size(); ++r) {
        const std::vector<std::string>& csv = words[r + 1];
        const std::vector<std::string>& shown = shownWords[r];
        SCOPED_TRACE(csv[1]);
        ASSERT_EQ(shown.size(), 10u);
        EXPECT_EQ(shown[0], csv[1]);
        EXPECT_EQ(shown[1], csv[0]);
        EXPECT_EQ(shown[2], csv[9]);
        EXPECT_EQ(shown[3], csv[10] + " of " + csv[6]);
        // Column 11 counts the students who were asked for the class; for TABLE it is 0, and the
        // page leaves the cell empty instead of showing a count.
        EXPECT_EQ(shown[4], csv[11] == "0" ? "" : csv[12] + " of " + csv[11]);
        EXPECT_EQ(shown[5], csv[2]);
        EXPECT_EQ(shown[6], csv[3]);
        EXPECT_EQ(shown[7], csv[4] + " of " + csv[6] + " (" + csv[5] + " %)");
        // For UNKIND the four columns give "2 of 5 answered SUFFIX for UNKIND", the sentence
        // commonWrongText makes; a word nobody got wrong has 0 in column 14 and an empty cell.
        EXPECT_EQ(shown[8], csv[14] == "0" ? ""
                                           : csv[14] + " of " + csv[15] + " answered " + csv[13] +
                                                 " for " + csv[1]);
        EXPECT_EQ(shown[9], csv[6]);
    }

    // Averages: the class, then each section.
    const Rows averages = readCsv(fileContent("out/class-averages.csv"));
    const Rows shownAverages = pageRows(page, "id=\"averages\"");
    ASSERT_EQ(shownAverages.size() + 1, averages.size());
    for (std::size_t r = 0; r < shownAverages.size(); ++r) {
        const std::vector<std::string>& csv = averages[r + 1];
        EXPECT_EQ(shownAverages[r],
                  (std::vector<std::string>{csv[1].empty() ? "The class" : "Section " + csv[1],
                                            csv[2], csv[3], csv[4]}));
    }
}

}  // namespace
}  // namespace talmiro::testing

namespace talmiro::testing {
namespace {

// Every file under the folder with its digest.
std::map<std::string, std::string> folderHashes(const std::filesystem::path& folder) {
    // Names relative to the folder are matched to digests of the contents, so comparing two such
    // maps shows a file added, removed or changed; empty folders do not count.
    std::map<std::string, std::string> hashes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            hashes[std::filesystem::relative(entry.path(), folder).string()] =
                sha256Digest(fileContent(entry.path()));
        }
    }
    return hashes;
}

TEST_F(DetailFolderTest, EraseRemovesOneStudentsFilesAndNothingElse) {
    const std::map<std::string, std::string> before = folderHashes(dir.path());
    // A record's file is named by the digest of its score file, so these names must be worked out
    // before the score files are erased.
    const std::set<std::string> evas = {
        "!BEVA.KVL", "!BEVA.KVL.~1~",
        ".talmiro/" + saveRecordPath(sha256Digest(fileContent("!BEVA.KVL"))),
        ".talmiro/" + saveRecordPath(sha256Digest(fileContent("!BEVA.KVL.~1~")))};
    for (const std::string& name : evas) {
        // Without this a misspelt name would go unnoticed, because erasing an absent key from
        // expected below does nothing.
        ASSERT_TRUE(before.contains(name)) << name;
    }

    // Asked on a terminal and not confirmed, or with no terminal at all: nothing goes.
    {
        // The last argument of the command says whether a terminal is there to ask on. Refusing is
        // no error: the files are listed, nothing goes and the status is 0.
        std::istringstream no("no\n");
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(runReportCommand({"--erase=EVA OPB"}, no, out, err, true), 0);
        EXPECT_NE(out.str().find("  !BEVA.KVL.~1~\n"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("Nothing erased."), std::string::npos);
        // A yes is waiting on the input, but without a terminal it does not count as an answer;
        // --yes is required instead.
        std::istringstream yes("yes\n");
        EXPECT_EQ(runReportCommand({"--erase=EVA OPB"}, yes, out, err, false),
                  report_status::BadCommandLine);
        EXPECT_NE(err.str().find("give --yes"), std::string::npos);
        EXPECT_EQ(folderHashes(dir.path()), before);
    }
    std::istringstream none;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runReportCommand({"--erase=EVA opb", "--yes"}, none, out, err, false), 0)
        << err.str();
    std::map<std::string, std::string> expected = before;
    for (const std::string& name : evas) {
        expected.erase(name);
    }
    // For the maps to be equal the shared copy of the word list must still be there too; the other
    // students' results depend on it.
    EXPECT_EQ(folderHashes(dir.path()), expected);
    // And the report knows no EVA any more.
    const FolderResults results = gather();
    for (const StudentHistory& student : results.lists.at(0).students) {
        EXPECT_NE(student.loginName, "EVA");
    }
    // Erasing again finds no file of hers and says so with the status for no scores, not with
    // success.
    EXPECT_EQ(runReportCommand({"--erase=EVA OPB", "--yes"}, none, out, err, false),
              report_status::NoScoreFile);
}

TEST_F(DetailFolderTest, ExportWritesOneStudentsDataAsOneFile) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runReportCommand({"--export=EVA OPB", "--out=out"}, out, err), 0) << err.str();
    const std::string text = fileContent("out/export-OPB-EVA.txt");
    // Four files: the two score files, current and backup, and the record beside each.
    EXPECT_TRUE(text.starts_with("talmiro student data 1\nstudent: EVA\nsection: OPB\nfiles: 4\n"))
        << text;
    EXPECT_NE(text.find("=== !BEVA.KVL.~1~ (a score file)\n!BEVA.KVL"), std::string::npos);
    EXPECT_NE(text.find("OVERALL SCORES FOR EVA:"), std::string::npos);
    EXPECT_NE(text.find("ending: window closed"), std::string::npos);
    for (const char* other : {"ANNA", "BEN", "CARL", "DANA"}) {
        EXPECT_EQ(text.find(other), std::string::npos) << other;
    }
    struct Bad {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Bad bad[] = {
        {{"--export=EVA"}, "--export needs a login and a section, such as \"ANNA OPC\", not 'EVA'"},
        {{"--erase=EVA OPB", "--export=EVA OPB"}, "--erase and --export: one at a time"},
        {{"--yes"}, "--yes answers the question of --erase: give --erase as well"},
    };
    for (const Bad& b : bad) {
        std::ostringstream badErr;
        EXPECT_EQ(runReportCommand(b.arguments, out, badErr), report_status::BadCommandLine);
        EXPECT_EQ(badErr.str(), "talmiro report: " + b.message + " (try talmiro report --help)\n");
    }
}

}  // namespace
}  // namespace talmiro::testing
