// Whole lessons over teachers' word lists on the headless platform: the built-in words exported
// and taught again, lists of 3 and of 100 words, and the preview against the lesson's own
// screens.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/cell_look.h"
#include "data/word_list_file.h"
#include "lessons/word_list_check.h"
#include "lessons/word_preview.h"
#include "records/saved_lesson.h"
#include "support/started_program.h"

namespace talmiro::testing {
namespace {

// Keeps the screen of every wait for a reply.
class PromptRecorder : public HeadlessPlatform {
public:
    bool waitForInput(std::optional<Instant> deadline) override {
        if (!deadline) {
            prompts.push_back(lastPresented());
        }
        return HeadlessPlatform::waitForInput(deadline);
    }
    std::vector<Screen> prompts;
};

struct Answer {
    std::vector<std::string> first;   // replies to the first question, the right one last
    std::vector<std::string> second;  // to the second (none for a word without affix)
};

// Every word answered right, but for the wrong replies given here by word number.
std::vector<Answer> answersFor(const WordTable& table,
                               const std::vector<std::pair<int, Answer>>& wrong = {}) {
    std::vector<Answer> answers;
    for (int i = 1; i <= kWordCapacity && table[i].word != kSentinelWord; ++i) {
        Answer a;
        for (const auto& [index, extra] : wrong) {
            if (index == i) {
                a = extra;
            }
        }
        a.first.push_back(std::to_string(table[i].affixKind));
        if (table[i].affixKind != AffixNeither) {
            a.second.push_back(std::to_string(table[i].wordClass));
        }
        answers.push_back(a);
    }
    return answers;
}

struct LessonRun {
    std::string scoreFile;
    std::vector<Screen> prompts;
};

// A whole run: the login, the introduction, the drill with these answers, the review, the ski
// game declined twice (the scores are saved after the first) and the end from the teacher's menu.
LessonRun runLesson(const std::vector<std::string>& wordItems, const std::vector<Answer>& answers,
                    bool exerciseEnd = false) {
    MemoryFileOps files;
    ProgramOptions options;
    options.files = &files;
    options.start = false;
    options.program.wordItems = wordItems;
    StartedProgramOn<PromptRecorder> run(options);
    PromptRecorder& p = run.platform;
    p.type("T");
    p.typeLine(kPreviewLoginName);
    p.typeLine("OPC");
    for (int i = 0; i < 4; ++i) {
        p.typeLine("");
    }
    for (const Answer& a : answers) {
        for (const std::string& reply : a.first) {
            p.typeLine(reply);
        }
        for (const std::string& reply : a.second) {
            p.typeLine(reply);
        }
        p.typeLine("G");
    }
    if (exerciseEnd) {
        p.typeLine("");
    }
    p.type("N");
    p.type("N");
    p.typeLine("1");
    EXPECT_EQ(run.program.runProgram(), 0);
    EXPECT_EQ(p.scriptLeft(), 0u);
    return {files.bytes(), p.prompts};
}

std::vector<std::string> itemsOf(const std::string& file) {
    const WordList list = checkWordList(file, "list.csv");
    EXPECT_EQ(problemLines(list, "list.csv"), "");
    return wordTableItems(list);
}

WordTable builtInTable() {
    WordTable table;
    ClassDescriptions descriptions;
    loadWordTable(table, descriptions);
    return table;
}

std::vector<std::string> scoreLines(const std::string& file) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < file.size();) {
        const std::size_t end = file.find("\r\n", at);
        lines.push_back(file.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The exported words, taught, are the built-in lesson: every screen the student answers on and
// the score file byte for byte, wrong answers included.
TEST(WordListLesson, ExportedBuiltInWordsTeachTheBuiltInLesson) {
    const WordTable table = builtInTable();
    const std::vector<Answer> answers =
        answersFor(table, {{2, {{"1", "3"}, {"5", "0"}}},  // QUIZZES: wrong, asked again
                           {3, {{}, {"22"}}},              // UNHAPPY: 22 is no class
                           {6, {{"2", "-1"}, {}}},         // REPEAT: wrong twice
                           {17, {{}, {"4"}}}});            // MOVIES
    const LessonRun builtIn = runLesson({}, answers);
    const LessonRun exported = runLesson(itemsOf(writeWordList(table, "Built-in words")), answers);
    EXPECT_EQ(exported.scoreFile, builtIn.scoreFile);
    ASSERT_EQ(exported.prompts.size(), builtIn.prompts.size());
    for (std::size_t i = 0; i < builtIn.prompts.size(); ++i) {
        EXPECT_EQ(screenPicture(exported.prompts[i]), screenPicture(builtIn.prompts[i])) << i;
    }
    const std::vector<std::string> lines = scoreLines(builtIn.scoreFile);
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[3], " 2. A - WRONGB - WRONGB - WRONG");
    EXPECT_EQ(lines[7], " 6. A - WRONG A - WRONG");
}

// What `words show` shows is what the student sees: for every built-in word, the screen of the
// first question and the screen of the hint, the score grown as the lesson grows it.
TEST(WordListLesson, PreviewMatchesTheLessonsOwnScreens) {
    const WordTable table = builtInTable();
    const LessonRun lesson = runLesson({}, answersFor(table));
    const std::vector<WordScreens> preview =
        previewWords(itemsOf(writeWordList(table, "Built-in words")));
    ASSERT_EQ(preview.size(), 48u);
    // The lesson's prompts: login (2), introduction (4), then per word its first question, its
    // second if it has an affix, and the go-on; each reply's characters wait once more each.
    std::vector<const Screen*> wordScreens;
    std::vector<const Screen*> hintScreens;
    for (const Screen& screen : lesson.prompts) {
        if (screenRow(screen, 20) == "?" && screenRow(screen, 19) == "PLEASE INPUT 1, 2 OR 0.") {
            wordScreens.push_back(&screen);
        }
        if (screenRow(screen, 21) == "?" &&
            screenRow(screen, 20) == "PLEASE PRESS <G> TO GO ON ...") {
            hintScreens.push_back(&screen);
        }
    }
    ASSERT_EQ(wordScreens.size(), 48u);
    ASSERT_EQ(hintScreens.size(), 48u);
    for (int i = 0; i < 48; ++i) {
        SCOPED_TRACE(table[i + 1].word);
        EXPECT_EQ(screenPicture(preview[i].wordScreen), screenPicture(*wordScreens[i]));
        EXPECT_EQ(screenPicture(preview[i].hintScreen), screenPicture(*hintScreens[i]));
    }
}

TEST(WordListLesson, AListOfThreeWordsEndsAtItsSentinel) {
    const std::vector<std::string> items = itemsOf(
        "word,root,affix,affix kind,word class,second class,hint\n"
        "KINDNESS,KIND,NESS,suffix,noun,,NESS makes a noun.\n"
        "PREVIEW,VIEW,PRE,prefix,verb,noun,PRE means before.\n"
        "HOUSEBOAT,x,x,neither,noun,,Two words in one.\n");
    WordTable table;
    ClassDescriptions descriptions;
    const std::vector<std::string_view> views(items.begin(), items.end());
    loadWordTable(table, descriptions, views);
    const LessonRun run = runLesson(items, answersFor(table, {{2, {{"2"}, {"3"}}}}));
    const std::vector<std::string> lines = scoreLines(run.scoreFile);
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_NE(lines[0].find("OVERALL SCORES FOR STUDENT:  3"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[2], " 1.");
    EXPECT_EQ(lines[3], " 2. A - WRONGB - WRONG");
    EXPECT_EQ(lines[4], " 3.");
    for (std::size_t i = 5; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], "") << i;
    }
}

// A hundred words: the drill runs through entry 100 with no sentinel, the review ends on the
// end-of-exercise screen, and all 100 result lines are written.
TEST(WordListLesson, AListOfAHundredWordsReachesTheEndOfTheExercise) {
    std::string file = "word,root,affix,affix kind,word class,second class,hint\n";
    for (int i = 1; i <= 100; ++i) {
        file += "WORD" + std::to_string(i) +
                (i % 3 == 0 ? ",x,x,neither,noun,,h\n" : ",WORD,N,suffix,noun,,h\n");
    }
    const std::vector<std::string> items = itemsOf(file);
    WordTable table;
    ClassDescriptions descriptions;
    const std::vector<std::string_view> views(items.begin(), items.end());
    loadWordTable(table, descriptions, views);
    const LessonRun run = runLesson(items, answersFor(table, {{100, {{"1"}, {}}}}), true);

    const Screen* exerciseEnd = nullptr;
    for (const Screen& screen : run.prompts) {
        if (screenRow(screen, 10) == "THAT WAS THE END OF THE EXERCISE.") {
            exerciseEnd = &screen;
            break;
        }
    }
    ASSERT_NE(exerciseEnd, nullptr);
    EXPECT_EQ(screenRows(*exerciseEnd, 1, 2), "STUDENT        SCORE: 166\nPRESS ENTER, PLEASE?\n");

    const std::vector<std::string> lines = scoreLines(run.scoreFile);
    ASSERT_EQ(lines.size(), 102u);
    for (int i = 1; i <= 100; ++i) {
        EXPECT_EQ(lines[static_cast<std::size_t>(i) + 1],
                  numberText(i) + "." + (i == 100 ? " A - WRONG" : ""));
    }
}

// The limits are the screens' own: at its room a text keeps the screen whole; one character
// more and the screen breaks where the check says.
TEST(WordListLesson, TheRoomOfEachTextIsWhereTheScreenEnds) {
    auto previewOf = [](const std::string& row) {
        const std::vector<std::string> items = wordTableItems(
            readWordList("word,root,affix,affix kind,word class,second class,hint\n" + row, "l"));
        return previewWords(items).at(0);
    };
    const std::string fiveLines = std::string(39, 'a') + "#" + std::string(39, 'b') + "#" +
                                  std::string(39, 'c') + "#" + std::string(39, 'd') + "#" +
                                  std::string(39, 'e');
    const WordScreens fits = previewOf(std::string(14, 'W') + "," + std::string(23, 'R') +
                                       ",AA,suffix,noun,,\"" + fiveLines + "\"\n");
    // The word inside the frame, the split to the row's end, the hint's last line just above
    // the prompt.
    EXPECT_EQ(cellLook(fits.wordScreen, 5, 29).character, U'│');
    EXPECT_EQ(screenRow(fits.hintScreen, 7).substr(14), std::string(23, 'R') + "+AA");
    EXPECT_EQ(cellLook(fits.wordScreen, 5, 28).character, U'W');
    EXPECT_EQ(screenRow(fits.hintScreen, 19), std::string(39, 'e'));
    EXPECT_EQ(screenRow(fits.hintScreen, 20), "PLEASE PRESS <G> TO GO ON ...");

    const WordScreens over =
        previewOf(std::string(15, 'W') + "," + std::string(24, 'R') + ",AA,suffix,noun,,\"" +
                  fiveLines + "#" + std::string(40, 'f') + "\"\n");
    // The frame is drawn after the word, over its fifteenth letter.
    EXPECT_EQ(cellLook(over.wordScreen, 5, 29).character, U'│');
    EXPECT_EQ(screenRow(over.hintScreen, 8), "AA");  // the affix left row 7
    // The sixth line is overwritten by the prompt.
    EXPECT_EQ(screenRow(over.hintScreen, 20),
              "PLEASE PRESS <G> TO GO ON ..." + std::string(11, 'f'));
}

}  // namespace
}  // namespace talmiro::testing
