/*
 * Runs the review with no one at the keys and checks what it puts on the screen. recordReviewLines
 * watches row 10 from the console's poll hook while runReview goes through the word table, and
 * hands back the recorded lines. The tests differ in how the table ends: the built-in words stop
 * at the sentinel and the review returns without a prompt, while a table filled to kWordCapacity
 * leads to the end-of-exercise screen, which waits for a reply.
 */
#include "lessons/review.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lesson_fixture.h"
#include "lessons/review.h"

namespace talmiro {
namespace {

using testing::Lesson;
using testing::LessonTest;

using ReviewTest = LessonTest;

// The line on row 10 of every screen the review shows, in order: the latest state of the row
// before it is cleared again.
std::vector<std::string> recordReviewLines(Lesson& l) {
    // Held by shared pointers because the hook stays set after this function has returned or
    // thrown; references to locals would dangle at the next poll.
    auto lines = std::make_shared<std::vector<std::string>>();
    auto fresh = std::make_shared<bool>(true);
    l.console.setPollHook([&l, lines, fresh] {
        l.program.pollHotkey();
        const std::string text = l.row(10);
        // An empty row makes the next text a new entry; until then each text replaces the last
        // one, so a line printed in steps is recorded once, in its final form.
        if (text.empty()) {
            *fresh = true;
        } else if (*fresh) {
            lines->push_back(text);
            *fresh = false;
        } else {
            lines->back() = text;
        }
    });
    runReview(l.state().wordTable, l.state().roster, l.console);
    return *lines;
}

TEST_F(ReviewTest, ShowsEveryBuiltInWordTakenApart) {
    const std::vector<std::string> expected = {
        "SAY + ING = SAYING",
        "QUIZ + [Z]ES = QUIZZES",
        "UN + HAPPY = UNHAPPY",
        "RE + WRITE = REWRITE",
        "LEG + [G]INGS = LEGGINGS",
        "REPEAT",
        "CLEAN + ER = CLEANER",
        "CARE + FUL = CAREFUL",
        "TURK + ISH = TURKISH",
        "USUAL + LY = USUALLY",
        "RUSSIA + [A]N = RUSSIAN",
        "ACT + OR = ACTOR",
        "CLASSIC + AL = CLASSICAL",
        "INVENT + [T]ION = INVENTION",
        "DANGER + OUS = DANGEROUS",
        "PER + CENT = PERCENT",
        "MOV[E] + IES = MOVIES",
        "RE + [MEMORY] = REMEMBER",
        "KIDNAP",
        "ART + IST = ARTIST",
        "ERASE + [E]R = ERASER",
        "HOUSEWIFE",
        "JAPAN + ESE = JAPANESE",
        "[CASE] + ETTE = CASSETTE",
        "OFFICE + [E]R = OFFICER",
        "DIS + LIKE = DISLIKE",
        "TWELVE + TH = TWELFTH",
        "NATION + AL = NATIONAL",
        "FAM[E] + OUS = FAMOUS",
        "MID + NIGHT = MIDNIGHT",
        "CALCULATE + [O]R = CALCULATOR",
        "A + LOUD = ALOUD",
        "PRONOUNCE + [I]ATION = PRONUNCIATION",
        "OUT + ER = OUTER",
        "QUESTION + AIRE = QUESTIONNAIRE",
        "GRANDFATHER",
        "FARM + ER = FARMER",
        "[tractus -Latin] + OR = TRACTOR",
        "MEET + ING = MEETING",
        "HELP + ER = HELPER",
        "CONVERSE + ATION = CONVERSATION",
        "MANAGE + ER = MANAGER",
        "RULE + [E]R = RULER",
        "EXPRESS + [T]ION = EXPRESSION",
        "POST + [E]R = POSTER",
        "PRESENT + ATION = PRESENTATION",
        "SINCERE + LY = SINCERELY",
        "[doctus - Latin] + OR = DOCTOR",
    };
    state().roster.statusRow = 1;
    EXPECT_EQ(recordReviewLines(*this), expected);
    // One standard pause per word and no prompt: the review returns with the script empty.
    EXPECT_EQ(platform.elapsed(), 48 * 25000 * console.pauseUnit());
    EXPECT_EQ(screen(), testing::screenShowing({}));
    EXPECT_EQ(state().roster.currentStudent, 0);  // the end screen was not shown
}

TEST_F(ReviewTest, AFullTableEndsWithTheEndOfExerciseScreen) {
    state().wordTable = WordTable{};
    for (int i = 1; i <= kWordCapacity; ++i) {
        WordEntry& entry = state().wordTable[i];
        entry = {"W" + std::to_string(i), "R", "A", i % 3, 2, 0, "hint"};
    }
    state().roster.statusRow = 1;
    state().roster.students[1].score = 5;

    std::vector<std::string> lines;
    // With no reply in the script, the end screen's prompt throws and leaves the screen standing
    // for the checks below. The assignment never takes place, so `lines` stays empty.
    EXPECT_THROW(lines = recordReviewLines(*this), ScriptExhausted);
    EXPECT_EQ(row(10), "THAT WAS THE END OF THE EXERCISE.");
    EXPECT_EQ(row(1), "ANNA           SCORE: 5");
    EXPECT_EQ(row(2), "PRESS ENTER, PLEASE?");
    EXPECT_EQ(console.cursorRow(), 2);
    // The prompt's 20 characters end in column 20, so the reply starts after one blank.
    EXPECT_EQ(console.cursorColumn(), 22);
    EXPECT_EQ(state().roster.statusRow, 3);
    // The fixture has one student, so 2 is one past the last.
    EXPECT_EQ(state().roster.currentStudent, 2);
}

TEST(Review, TheEndOfExerciseScreenTakesOneReplyAndClears) {
    Lesson l;
    WordEntry word{"W", "R", "A", 2, 2, 0, ""};
    // Overwrites the built-in words and their sentinel, so no entry up to kWordCapacity ends the
    // review early.
    for (int i = 1; i <= kWordCapacity; ++i) {
        l.state().wordTable[i] = word;
    }
    l.state().roster.statusRow = 1;
    l.platform.typeLine("abc");
    const std::vector<std::string> lines = recordReviewLines(l);
    // The 100 words are identical and still count as 100, since the recorder goes by the clearing
    // of the row and not by a change of text.
    EXPECT_EQ(lines.size(), 101u);  // the 100 words, then the end message
    EXPECT_EQ(lines.front(), "R + A = W");
    EXPECT_EQ(lines.back(), "THAT WAS THE END OF THE EXERCISE.");
    EXPECT_EQ(l.platform.scriptLeft(), 0u);
    EXPECT_EQ(l.screen(), testing::screenShowing({}));
}

}  // namespace
}  // namespace talmiro
