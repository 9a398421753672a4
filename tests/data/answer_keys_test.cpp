// The part-of-speech keys of the built-in words, as the drill judges them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/word_table.h"
#include "lessons/drill.h"
#include "lessons/lesson_fixture.h"

namespace talmiro {
namespace {

using testing::Lesson;

constexpr int kTurkish = 9;
constexpr int kRussian = 11;
constexpr int kJapanese = 23;
constexpr int kOuter = 34;

TEST(AnswerKeys, ThePartOfSpeechOfTheBuiltInWords) {
    struct Case {
        const char* name;
        int word;  // built-in entry, asked as word 1
        std::string reply;
        bool accepted;
        std::string label;  // shown on row 13 when accepted
    };
    const std::vector<Case> cases = {
        {"outer is an adjective", kOuter, "3", true, "ADJECTIVE>"},
        {"outer is no adverb", kOuter, "4", false, ""},
        // A word for a people is an adjective and also a noun: the language, the people.
        {"Japanese the adjective", kJapanese, "3", true, "ADJECTIVE>"},
        {"Japanese the noun", kJapanese, "2", true, "NOUN>"},
        {"Turkish the noun", kTurkish, "2", true, "NOUN>"},
        {"Russian the noun", kRussian, "2", true, "NOUN>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lesson l;
        const WordEntry entry = l.builtInWord(c.word);
        ASSERT_EQ(entry.affixKind, AffixSuffix);
        l.useWords({entry});
        l.typeLines({"2", c.reply});
        EXPECT_THROW(runAffixDrill(l.state().lesson(), l.console), ScriptExhausted);
        if (c.accepted) {
            EXPECT_EQ(l.score(), 2);
            EXPECT_EQ(l.state().resultLog[1], " 1.");
            EXPECT_EQ(l.row(11), std::string(11, ' ') + "CORRECT ANSWER!");
            EXPECT_EQ(l.row(13), c.label);
            EXPECT_EQ(l.row(20), "PLEASE PRESS <G> TO GO ON ...");
        } else {
            EXPECT_EQ(l.score(), 0);
            EXPECT_EQ(l.state().resultLog[1], " 1.B - WRONG");
            EXPECT_EQ(l.row(19), "PLEASE INPUT YOUR ANSWER 1-5.");
        }
    }
}

}  // namespace
}  // namespace talmiro
