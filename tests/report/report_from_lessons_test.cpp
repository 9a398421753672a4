// The report over a folder made by the program's own lessons: headless runs with scripted
// replies (wrong answers of every kind, F10 in the middle of a word, a retake) save their score
// files and records, and the report's figures equal a model computed from the script.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/word_points.h"
#include "report/answer_model.h"
#include "report/class_results.h"
#include "report/detail_folder.h"
#include "report/score_folder.h"
#include "support/started_program.h"

namespace talmiro::testing {
namespace {

struct Lesson {
    std::string login;
    std::vector<ScriptedWord> words;  // the last one cut short by F10
};

// One whole run: login, the introduction, the words, F10 during the last word, no ski try and
// the teacher's menu's way out.
void runLesson(const Lesson& lesson) {
    ProgramOptions o;
    o.console.pause_unit = std::chrono::microseconds(40);
    o.start = false;
    o.program.keepSaveRecords = true;
    StartedProgramOn<HeadlessPlatform> run{o};
    HeadlessPlatform& p = run.platform;
    p.type("T");
    p.typeLine(lesson.login);
    p.typeLine("OPC");
    for (int i = 0; i < 4; ++i) {
        p.typeLine("");
    }
    for (const ScriptedWord& word : lesson.words) {
        for (const std::string& reply : word.affix) {
            p.typeLine(reply);
        }
        for (const std::string& reply : word.cls) {
            p.typeLine(reply);
        }
        if (word.finished) {
            p.typeLine("G");
        }
    }
    p.pressScan(scan::F10);
    p.typeLine("3");  // typed as F10 fired: never judged
    p.type("N");
    p.typeLine("1");
    ASSERT_EQ(run.program.runProgram(), 0);
}

TEST(ReportFromLessons, FiguresEqualTheScriptedAnswers) {
    TempDirectory dir;
    // SAYING: suffix, verb or noun. QUIZZES: suffix, noun or verb. UNHAPPY: prefix, adjective.
    // REWRITE: prefix, verb.
    const std::vector<Lesson> lessons = {
        {"ANNA", {{{"3", "1", "", "2"}, {"6", "0", "-3", "2.5", "1"}}, {{"1"}, {"22"}, false}}},
        {"BEN",
         {{{"1", "2"}, {"2"}},
          {{"2"}, {"3", "2"}},
          {{"2", "0", "1"}, {"2", "3"}},
          {{"1"}, {}, false}}},
        {"CARL",
         {{{"0", "2"}, {"1"}},
          {{"1", "2"}, {"4", "1"}},
          {{"2", "1"}, {"3"}},
          {{"0", "1"}, {}, false}}},
        // ANNA's retake: her latest attempt.
        {"ANNA",
         {{{"2"}, {"1"}}, {{"0", "2"}, {"2"}}, {{"2", "1"}, {"1", "3"}}, {{"1"}, {}, false}}},
    };
    for (const Lesson& lesson : lessons) {
        runLesson(lesson);
    }
    const WordTable table = builtInWordTable();
    const FolderResults results = gatherFolderResults(readScoreFolder(dir.path()), dir.path());
    ASSERT_EQ(results.lists.size(), 1u);
    const ClassResults& list = results.lists[0];
    ASSERT_EQ(list.students.size(), 3u);
    EXPECT_EQ(list.students[0].attempts.size(), 2u) << "ANNA's two attempts";

    // The model: each student's latest lesson.
    const std::map<int, WordModel> model = modelOfLatest(lessons, table);
    int checked = 0;
    for (const WordTally& tally : list.wordTallies) {
        if (!model.contains(tally.index)) {
            EXPECT_EQ(tally.reached, 0) << tally.word;
            continue;
        }
        SCOPED_TRACE(tally.word);
        expectTallyMatches(tally, model.at(tally.index));
        ++checked;
    }
    EXPECT_EQ(checked, 4);
    // F10 in the middle of a word: unfinished, from the record.
    for (const StudentHistory& student : list.students) {
        EXPECT_TRUE(student.latest().unfinished) << student.loginName;
        EXPECT_EQ(student.latest().ending, "F10") << student.loginName;
    }
    EXPECT_EQ(list.students[1].latest().progressText(48), "stopped at word 4 of 48, F10");
}

}  // namespace
}  // namespace talmiro::testing
