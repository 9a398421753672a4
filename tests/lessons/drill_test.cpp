/*
 * Runs the affix drill on a scripted keyboard and compares the score, the word's log entry and the
 * screen with what the replies should leave behind. Words and keys are put in place first, then
 * the drill runs until it finishes, a hotkey stops it or the script is empty. Many scripts are
 * short on purpose, so that ScriptExhausted halts the drill at the question under test. Poll hooks
 * and timed keys look inside the pauses, where score and log can change at different moments. The
 * last tests call the screen helpers directly, without a drill.
 */
#include "lessons/drill.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "data/word_points.h"
#include "lesson_fixture.h"
#include "lessons/drill_questions.h"
#include "lessons/hint.h"
#include "lessons/word_screen.h"

namespace talmiro {
namespace {

using Due = HeadlessPlatform::Due;
using testing::Lesson;
using testing::LessonTest;
using testing::screenShowing;
using namespace std::chrono_literals;

using DrillTest = LessonTest;

// Where the drill stands when it runs out of replies.
enum class Waiting { AffixQuestion, ClassQuestion, GoOn };

// Numbers of built-in entries. UNHAPPY has a prefix, QUIZZES a suffix and two classes, and REPEAT
// no affix, so between them they reach the different paths through the questions.
constexpr int kSaying = 1;
constexpr int kQuizzes = 2;
constexpr int kUnhappy = 3;
constexpr int kRepeat = 6;

// The replies that get every question of a word right, then the go-on gate.
std::vector<std::string> correctReplies(const WordEntry& entry) {
    std::vector<std::string> replies = {std::to_string(entry.affixKind)};
    // A word without affix gets no class question, so its replies are just 0 and G. A suffix noun
    // such as ACTOR needs 2, 2 and G; one reply too many or too few would shift the answers of the
    // words after it.
    if (entry.affixKind != AffixNeither) {
        replies.push_back(std::to_string(entry.wordClass));
    }
    replies.push_back("G");
    return replies;
}

// Scores are running totals: a right reply adds 1, a wrong one takes 1, and one that is asked
// again changes nothing. For REPEAT with the replies 1 and 0 that gives -1 + 1 = 0, and the marker
// of the first reply stays in the log after the second one is accepted.
TEST(Drill, RepliesAreScoredAndLoggedByKind) {
    struct Case {
        const char* name;
        int word;  // built-in entry, asked as word 1
        std::vector<std::string> replies;
        long long score;
        std::string log;
        Waiting waiting;
    };
    const std::vector<Case> cases = {
        {"above 2 is asked again", kUnhappy, {"3"}, 0, " 1.", Waiting::AffixQuestion},
        {"2.5 is asked again", kUnhappy, {"2.5"}, 0, " 1.", Waiting::AffixQuestion},
        {"suffix for a prefix word", kUnhappy, {"2"}, -1, " 1. A - WRONG", Waiting::AffixQuestion},
        {"negative", kUnhappy, {"-1"}, -1, " 1. A - WRONG", Waiting::AffixQuestion},
        {"fraction", kUnhappy, {"1.5"}, -1, " 1. A - WRONG", Waiting::AffixQuestion},
        {"empty reply reads 0", kUnhappy, {""}, -1, " 1. A - WRONG", Waiting::AffixQuestion},
        {"every wrong reply counts",
         kUnhappy,
         {"0", "abc", "3"},
         -2,
         " 1. A - WRONG A - WRONG",
         Waiting::AffixQuestion},
        {"prefix", kUnhappy, {"1"}, 1, " 1.", Waiting::ClassQuestion},
        {"above 5 is asked again", kUnhappy, {"1", "6"}, 1, " 1.", Waiting::ClassQuestion},
        {"a second class above 5 is none", kUnhappy, {"1", "22"}, 1, " 1.", Waiting::ClassQuestion},
        {"class 0", kUnhappy, {"1", "0"}, 0, " 1.B - WRONG", Waiting::ClassQuestion},
        {"negative class", kUnhappy, {"1", "-3"}, 0, " 1.B - WRONG", Waiting::ClassQuestion},
        {"fractional class", kUnhappy, {"1", "2.5"}, 0, " 1.B - WRONG", Waiting::ClassQuestion},
        {"both right", kUnhappy, {"1", "3"}, 2, " 1.", Waiting::GoOn},
        {"suffix, class", kQuizzes, {"2", "2"}, 2, " 1.", Waiting::GoOn},
        {"suffix, second class", kQuizzes, {"2", "1"}, 2, " 1.", Waiting::GoOn},
        {"empty reply for a word without affix", kRepeat, {""}, 1, " 1.", Waiting::GoOn},
        {"prefix for a word without affix", kRepeat, {"1", "0"}, 0, " 1. A - WRONG", Waiting::GoOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lesson l;
        l.useWords({l.builtInWord(c.word)});
        l.typeLines(c.replies);
        // The exception comes when the drill wants a reply and none is left, so score, log and
        // screen can be read as they stand at the waiting question.
        EXPECT_THROW(runAffixDrill(l.state().lesson(), l.console), ScriptExhausted);
        EXPECT_EQ(l.score(), c.score);
        EXPECT_EQ(l.state().resultLog[1], c.log);
        // The status line has the score label from its 16th column. numberText puts a blank before
        // a number that is not negative, so 2 and -2 both take two characters and the compared
        // piece is 8 long.
        EXPECT_EQ(l.row(1).substr(15, 8), "SCORE:" + numberText(c.score).substr(0, 2));
        switch (c.waiting) {
            case Waiting::AffixQuestion:
                EXPECT_EQ(l.row(19), "PLEASE INPUT 1, 2 OR 0.");
                EXPECT_EQ(l.row(14), "2. IT IS A SUFFIX.");
                break;
            case Waiting::ClassQuestion:
                EXPECT_EQ(l.row(19), "PLEASE INPUT YOUR ANSWER 1-5.");
                EXPECT_EQ(l.row(10), "  IS THIS WORD A ...");
                EXPECT_EQ(l.row(16), "5. PREPOSITION");
                // The split form of the word is on the screen by the time the class question
                // waits, as the affix answer has then been accepted.
                EXPECT_EQ(l.row(7), std::string(14, ' ') + "UN+HAPPY");
                break;
            case Waiting::GoOn:
                EXPECT_EQ(l.row(20), "PLEASE PRESS <G> TO GO ON ...");
                EXPECT_EQ(l.row(21), "?");
                break;
        }
        EXPECT_EQ(l.state().roster.currentStudent, 1);
    }
}

// F2 says the word while the word screen stands, and the hint once it is shown; pressed at
// every question, in the middle of a reply and at the go-on gate, it leaves the score, the log
// entry and the screen exactly as the same replies without it do.
TEST(Drill, TheSpeechKeySaysTheWordThenTheHintAndChangesNothing) {
    // This lesson gets the same replies without F2 and serves as the yardstick: 2 is wrong, then 1
    // and 3 are right, which makes -1 + 1 + 1 = 1 point and one marker in the log.
    Lesson plain;
    plain.useWords({plain.builtInWord(kUnhappy)});
    plain.typeLines({"2", "1", "3"});
    EXPECT_THROW(runAffixDrill(plain.state().lesson(), plain.console), ScriptExhausted);

    std::string hint;
    // Builds the text expected from the speech output: lower case, with a blank for each # that
    // ends a line on the screen. The check for ASCII comes first because this byte-wise lowering
    // suits no other characters.
    for (const char c : plain.state().wordTable[1].hint) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80);
        hint += c == '#' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // With speech off the same five presses must say nothing and still leave the replies and the
    // screen undisturbed.
    for (const bool speech : {true, false}) {
        SCOPED_TRACE(speech ? "speech on" : "speech off");
        testing::ProgramOptions options;
        options.console.speech = speech;
        Lesson l(options);
        l.useWords({l.builtInWord(kUnhappy)});
        const KeyPress f2 = scanKey(scan::F2);
        l.platform.press(f2);  // the first question
        // The reply is typed without its Return, so that the next F2 arrives while the line is
        // still being edited. The Return follows separately and must still submit a plain 2.
        l.platform.type("2");
        l.platform.press(f2);  // amid the reply
        l.platform.type("\r");
        l.platform.press(f2);  // the word screen again, after the wrong reply's pause
        l.typeLines({"1"});
        l.platform.press(f2);  // the second question
        l.typeLines({"3"});
        l.platform.press(f2);  // the go-on gate, with the hint
        EXPECT_THROW(runAffixDrill(l.state().lesson(), l.console), ScriptExhausted);
        // The first four presses fall before the class is accepted and say the word, the one at
        // the second question included. The fifth comes when the hint is on the screen and says
        // that instead.
        const std::vector<std::string> spoken =
            speech ? std::vector<std::string>{"unhappy", "unhappy", "unhappy", "unhappy", hint}
                   : std::vector<std::string>{};
        EXPECT_EQ(l.platform.spoken(), spoken);
        EXPECT_EQ(l.score(), plain.score());
        EXPECT_EQ(l.state().resultLog[1], plain.state().resultLog[1]);
        EXPECT_EQ(l.screen(), plain.screen());
    }
}

// QUIZZES takes two classes, and the label and description follow the class that was typed, not
// the entry's first one. They fill rows 13 and 14, which moves the start of the hint to row 15.
TEST(Drill, TheAcceptedClassShowsItsLabelAndDescription) {
    struct Case {
        std::string reply;
        std::string label;
        std::string description;
    };
    const std::vector<Case> cases = {
        {"2", "NOUN>", "a name of a person, place or thing."},
        {"1", "VERB>", "an action word. [What happened?]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Lesson l;
        l.useWords({l.builtInWord(kQuizzes)});
        l.typeLines({"2", c.reply});
        EXPECT_THROW(runAffixDrill(l.state().lesson(), l.console), ScriptExhausted);
        EXPECT_EQ(l.row(7), std::string(14, ' ') + "QUIZ+[Z]ES");
        EXPECT_EQ(l.row(11), std::string(11, ' ') + "CORRECT ANSWER!");
        EXPECT_EQ(l.row(13), c.label);
        EXPECT_EQ(l.row(14), c.description);
        EXPECT_EQ(l.row(15).substr(0, 20), l.state().wordTable[1].hint.substr(0, 20));
    }
}

TEST_F(DrillTest, AWordWithoutAffixHasNoSplitAndItsHintStartsOnRow14) {
    useWords({builtInWord(kRepeat)});
    typeLines({"0"});
    EXPECT_THROW(runAffixDrill(state().lesson(), console), ScriptExhausted);
    const std::string& hint = state().wordTable[1].hint;
    // The first row of the hint ends at its first # or after 40 characters, whichever comes
    // sooner. Without a # the find gives npos, and the minimum then picks 40.
    const std::string firstLine = hint.substr(0, std::min<std::size_t>(hint.find('#'), 40));
    EXPECT_EQ(row(14).substr(0, firstLine.size()), firstLine);
    EXPECT_EQ(row(7), "");
    EXPECT_EQ(row(13), "");
    EXPECT_EQ(row(5), "----->        REPEAT");
}

TEST_F(DrillTest, TheGoOnGateTakesOnlyACapitalG) {
    useWords({builtInWord(kRepeat), builtInWord(kRepeat)});
    // The first 0 answers word 1; g, GO and the empty line are then refused at the gate. If one of
    // them passed, it would be taken as an answer to word 2 and change the score.
    typeLines({"0", "g", "GO", "", " G", "0"});
    EXPECT_THROW(runAffixDrill(state().lesson(), console), ScriptExhausted);
    // " G" went on to the second word, where "0" was the right reply.
    EXPECT_EQ(score(), 2);
    EXPECT_EQ(state().resultLog[2], " 2.");
    EXPECT_EQ(row(20), "PLEASE PRESS <G> TO GO ON ...");
}

TEST_F(DrillTest, WrongRepliesOnBothQuestionsGiveOneEntry) {
    // Words 1 to 11 right, then ACTOR (a suffix noun): 1 and 0 wrong, 2 right, 3 wrong, 2 right.
    for (int i = 1; i <= 11; ++i) {
        typeLines(correctReplies(builtInWord(i)));
    }
    // From 21 points the score goes to 20, 19, 20, 19 and 20. A wrong class leaves the drill on
    // the class question, so the affix does not have to be answered again.
    typeLines({"1", "0", "2", "3", "2", "G"});
    std::vector<long long> scores;
    // Notes the score at a poll when it differs from the last one noted. Two changes between polls
    // would show as one, so the list below also demands a poll after each reply's change.
    console.setPollHook([&] {
        program.pollHotkey();
        if (scores.empty() || scores.back() != score()) {
            scores.push_back(score());
        }
    });
    EXPECT_THROW(runAffixDrill(state().lesson(), console), ScriptExhausted);
    const long long before = 11 + 10;  // REPEAT has no second question
    // The last six values are the score on reaching ACTOR and the five changes there. The 21 right
    // answers before it have already put enough values in the list for this range to be valid.
    const std::vector<long long> onActor(scores.end() - 6, scores.end());
    EXPECT_EQ(onActor, (std::vector<long long>{before, before - 1, before - 2, before - 1,
                                               before - 2, before - 1}));
    // The class marker has no leading blank, so it runs straight on from the affix marker before
    // it.
    EXPECT_EQ(state().resultLog[12], " 12. A - WRONG A - WRONGB - WRONG");
    EXPECT_EQ(state().resultLog[13], " 13.");  // the drill waits on word 13
    EXPECT_EQ(row(3), "          WORD NUMBER 13");
}

// Typed replies take no time here, so the clock moves with the pauses. At 1s the pause after the
// wrong affix is still running and its marker is missing. At 2s the pause after the right affix is
// over and the wrong class has been judged: 1 - 1 = 0, with the marker written.
TEST(Drill, F10DuringAWrongAnswersPauseKeepsWhatWasRecorded) {
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        std::chrono::microseconds f10At;
        long long score;
        std::string log;
    };
    const std::vector<Case> cases = {
        // The first answer's point is taken before its pause, the marker written after it.
        {"first question", {"2"}, 1s, -1, " 1."},
        // Both happen before the pauses of the second question.
        {"second question", {"1", "0"}, 2s, 0, " 1.B - WRONG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lesson l;
        l.useWords({l.builtInWord(kUnhappy)});
        l.typeLines(c.replies);
        l.platform.pressAt(c.f10At, scanKey(scan::F10));
        EXPECT_THROW(runAffixDrill(l.state().lesson(), l.console), HotkeyFired);
        EXPECT_EQ(l.score(), c.score);
        EXPECT_EQ(l.state().resultLog[1], c.log);
    }
}

// What F10 would leave behind at a poll point: the score and the word's entry, with the pause
// counts since the drill began.
struct Recorded {
    long long count;
    long long score;
    std::string log;
    // All three fields take part, so a right score or marker at the wrong moment fails as well.
    bool operator==(const Recorded&) const = default;
};

void PrintTo(const Recorded& r, std::ostream* os) {
    *os << "{at " << r.count << ": " << r.score << ", \"" << r.log << "\"}";
}

// Each pair of score and entry that a reply's handling shows at its poll points, from the moment
// it first shows.
TEST(Drill, EachReplysPointAndMarkerAreRecordedAtTheirMomentAroundThePauses) {
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        std::vector<Recorded> recorded;
    };
    // Counts run from the start of the drill. A right affix is followed by 25000 counts, so the
    // second reply is judged at 25000. A wrong class changes the score and the log in two steps at
    // that same count, with a poll between them, hence two records with equal counts.
    const std::vector<Case> cases = {
        {"a wrong kind: the point before the 50000-count pause, the marker after it",
         {"2"},
         {{0, 0, " 1."}, {0, -1, " 1."}, {50000, -1, " 1. A - WRONG"}}},
        {"a right kind, then a wrong class: both before the pauses that follow",
         {"1", "0"},
         {{0, 0, " 1."}, {0, 1, " 1."}, {25000, 0, " 1."}, {25000, 0, " 1.B - WRONG"}}},
        {"a right kind and a right class: each point before its pause",
         {"1", "3"},
         {{0, 0, " 1."}, {0, 1, " 1."}, {25000, 2, " 1."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lesson l;
        l.useWords({l.builtInWord(kUnhappy)});
        l.typeLines(c.replies);
        std::vector<Recorded> recorded;
        l.console.setPollHook([&] {
            const std::string& log = l.state().resultLog[1];
            if (log.empty()) {
                return;  // before the drill reached the word
            }
            // A change in either value starts a new record; polls that find both as before are
            // dropped, however long the pause is.
            if (recorded.empty() || recorded.back().score != l.score() ||
                recorded.back().log != log) {
                // Dividing the elapsed time by the length of one pause count gives whole counts,
                // so the expected numbers do not depend on how long a count lasts.
                recorded.push_back({l.platform.elapsed() / l.console.pauseUnit(), l.score(), log});
            }
        });
        EXPECT_THROW(runAffixDrill(l.state().lesson(), l.console), ScriptExhausted);
        EXPECT_EQ(recorded, c.recorded);
    }
}

// 48 first questions and 44 second ones make the 92 points, so four of the words have no affix.
// The drill returns by itself here instead of running out of script.
TEST_F(DrillTest, AWholeDrillAnsweredRightScores92) {
    for (int i = 1; i <= 48; ++i) {
        typeLines(correctReplies(state().wordTable[i]));
    }
    runAffixDrill(state().lesson(), console);
    // No reply may be left over: the drill has taken the G after the last word too.
    EXPECT_EQ(platform.scriptLeft(), 0u);
    EXPECT_EQ(score(), 92);
    EXPECT_EQ(score(), maximumScore(state().wordTable));
    // Checks the whole table, because entries past the last word must stay empty.
    for (int i = 1; i <= kWordCapacity; ++i) {
        EXPECT_EQ(state().resultLog[i], i <= 48 ? numberText(i) + "." : "") << i;
    }
    EXPECT_EQ(state().resultLog[7], " 7.");
    EXPECT_EQ(state().roster.currentStudent, 1);
    EXPECT_EQ(state().roster.statusRow, 1);
    EXPECT_EQ(screen(), testing::screenShowing({}));
}

// All the entries up to the capacity are filled, so the end of the table has to stop the drill.
// Each word earns 1 point, which makes 100. The student number ends at 2 here, while the 48-word
// drill above leaves it at 1.
TEST_F(DrillTest, ATableWithoutSentinelEndsAfterEntry100) {
    WordEntry plain = builtInWord(kRepeat);
    state().wordTable = WordTable{};
    for (int i = 1; i <= kWordCapacity; ++i) {
        state().wordTable[i] = plain;
        typeLines({"0", "G"});
    }
    runAffixDrill(state().lesson(), console);
    EXPECT_EQ(platform.scriptLeft(), 0u);
    EXPECT_EQ(score(), 100);
    EXPECT_EQ(state().resultLog[100], " 100.");
    EXPECT_EQ(state().roster.currentStudent, 2);
}

TEST_F(DrillTest, TheWordScreen) {
    useWords({builtInWord(kSaying)});
    // No drill runs in this test, so the student, the status row and the score that the screen
    // reads are set by hand.
    state().roster.currentStudent = 1;
    state().roster.statusRow = 1;
    state().roster.students[1].score = 7;
    // The same word stands at number 7, to show that the heading takes its number from the
    // argument.
    state().wordTable[7] = state().wordTable[1];
    showWordScreen(state().lesson(), console, 7);

    EXPECT_EQ(screen(), screenShowing({
                            {1, "ANNA           SCORE: 7"},
                            {3, "          WORD NUMBER 7"},
                            {5, "----->        SAYING"},
                            {10, "IS THIS AN EXAMPLE OF"},
                            {11, "A PREFIX OR A SUFFIX?"},
                            {12, "1. IT IS A PREFIX"},
                            {14, "2. IT IS A SUFFIX."},
                            {16, "0. IT IS NEITHER."},
                        }));
    // The trailing blanks are printed, not left over.
    EXPECT_EQ(console.screen().cell(10, 22).kind, CellKind::Character);
    // The visible texts end at columns 21, 21 and 23, so the cells tested are the ones just after
    // them. The comparison of whole screens ignores such blanks, and the kind of the cell tells a
    // printed blank from an untouched one.
    EXPECT_EQ(console.screen().cell(11, 22).kind, CellKind::Character);
    EXPECT_EQ(console.screen().cell(3, 24).kind, CellKind::Character);

    // The frame: a one-pixel outline from (100,30) to (230,60) in colour 1, and nothing else in
    // that colour.
    const Screen& s = console.screen();
    int framePixels = 0;
    for (int y = 0; y < kPlaneHeight; ++y) {
        for (int x = 0; x < kPlaneWidth; ++x) {
            const bool onFrame = (x >= 100 && x <= 230 && (y == 30 || y == 60)) ||
                                 (y >= 30 && y <= 60 && (x == 100 || x == 230));
            if (onFrame) {
                EXPECT_EQ(s.pixel(x, y), ColourCyan) << x << "," << y;
            }
            // Counts over the whole plane, on the frame or off it, so that a stray pixel in this
            // colour makes the total too large.
            framePixels += s.pixel(x, y) == ColourCyan;
        }
    }
    // The two long sides have 230 - 100 + 1 = 131 pixels each. The upright ones add 60 - 30 - 1 =
    // 29 each, as their corners are already counted, which makes 320.
    EXPECT_EQ(framePixels, 2 * 131 + 2 * 29);
    // The pen is left at the lower left corner of the frame.
    EXPECT_EQ(console.penX(), 100);
    EXPECT_EQ(console.penY(), 60);
}

TEST_F(DrillTest, ClearingTheAnswerAreaLeavesColumn40) {
    // Fills one row more than the area on either side, so that clearing too far up or down would
    // show in row 9 or 22.
    for (int r = 9; r <= 22; ++r) {
        console.moveCursor(r, 1);
        console.printText(std::string(40, 'X'));
    }
    clearAnswerArea(console);
    for (int r = 10; r <= 21; ++r) {
        EXPECT_EQ(row(r), std::string(39, ' ') + "X") << r;
    }
    EXPECT_EQ(row(9), std::string(40, 'X'));
    EXPECT_EQ(row(22), std::string(40, 'X'));
    EXPECT_EQ(console.cursorRow(), 22);
    EXPECT_EQ(console.cursorColumn(), 1);
}

// A # moves to the next row, and so does filling column 40. In the last case the 40 letters
// already take the cursor to row 15 and the # takes it on to row 16, which leaves row 15 blank.
TEST_F(DrillTest, HintLineEnds) {
    struct Case {
        const char* name;
        std::string hint;
        std::vector<std::string> rows;  // from row 14, trimmed
        int endRow;
        int endColumn;
    };
    const std::string forty(40, 'a');
    const std::vector<Case> cases = {
        {"empty", "", {""}, 14, 1},
        {"plain", "Ab c", {"Ab c"}, 14, 5},
        {"line ends", "one#two #three", {"one", "two", "three"}, 16, 6},
        {"two in a row", "a##b", {"a", "", "b"}, 16, 2},
        {"wraps at column 40", forty + "bc", {forty, "bc"}, 15, 3},
        {"a full row then a line end", forty + "#b", {forty, "", "b"}, 16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one console, so each needs a clean screen and the cursor back at the
        // hint's first row.
        console.clearScreen();
        console.moveCursor(14, 1);
        printHint(console, c.hint);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(row(14 + static_cast<int>(i)), c.rows[i]);
        }
        EXPECT_EQ(console.cursorRow(), c.endRow);
        EXPECT_EQ(console.cursorColumn(), c.endColumn);
    }
}

}  // namespace
}  // namespace talmiro
