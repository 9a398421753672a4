/*
 * Checks the rules that turn one reply into a judgement, with no screen or key script involved.
 * Tables pair a word entry and a numeric reply with the expected kind, score change and marker,
 * first for the affix question and then for the class question. A last test does the same for the
 * text typed at the go-on gate. The word entries are built once and shared, and a failing case
 * prints its rule while the loop carries on with the rest.
 */
#include "lessons/drill_judgement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "data/word_table.h"

namespace talmiro {

// gtest finds this through the namespace of Judgement, so it has to stand outside the unnamed
// namespace below. The kind is used directly as an index: the names must keep the order of
// ReplyKind's enumerators, and a new enumerator needs a name here.
void PrintTo(const Judgement& j, std::ostream* os) {
    static const char* const kKinds[] = {"Accepted", "AskedAgain", "Wrong"};
    *os << "{" << kKinds[static_cast<int>(j.kind)] << ", " << j.scoreChange << ", \"" << j.marker
        << "\"}";
}

namespace {

WordEntry word(int affixKind, int wordClass, int altWordClass) {
    WordEntry entry;
    entry.word = "WORD";
    entry.affixKind = affixKind;
    entry.wordClass = wordClass;
    entry.altWordClass = altWordClass;
    return entry;
}

// A prefix adjective whose second-class field says "none" with a number above 5, as UNHAPPY's
// 22 does; a suffix noun that is also a verb, as QUIZZES; a word without affix.
const WordEntry kPrefixWord = word(AffixPrefix, ClassAdjective, 22);
// Either class is a right answer to this word, so one entry serves both the first-class and the
// second-class cases.
const WordEntry kSuffixNounAndVerb = word(AffixSuffix, ClassNoun, ClassVerb);
const WordEntry kPlainWord = word(AffixNeither, ClassVerb, 0);

constexpr Judgement kAccepted{ReplyKind::Accepted, 1, ""};
// Having to type again costs nothing, unlike the wrong replies below, which take a point.
constexpr Judgement kAskedAgain{ReplyKind::AskedAgain, 0, ""};
// The markers' texts are the score file's: the first with a leading blank, the second without.
constexpr Judgement kWrongKind{ReplyKind::Wrong, -1, " A - WRONG"};
constexpr Judgement kWrongClass{ReplyKind::Wrong, -1, "B - WRONG"};

// One rule of a question: the reply to the word, and what the reply is.
struct ReplyCase {
    const char* rule;
    WordEntry entry;
    double reply;
    Judgement judgement;
};

// The limit of 2 decides before equality does: 2.5 is asked again at no cost, while 1.5 is within
// the limit, equals no kind and loses a point.
TEST(DrillJudgement, TheFirstQuestion) {
    const std::vector<ReplyCase> cases = {
        {"the word's own kind: prefix", kPrefixWord, 1, kAccepted},
        {"the word's own kind: suffix", kSuffixNounAndVerb, 2, kAccepted},
        {"the word's own kind: neither (also an empty reply, read as 0)", kPlainWord, 0, kAccepted},
        {"above 2 is asked again", kPrefixWord, 3, kAskedAgain},
        {"a fraction above 2 is asked again", kPrefixWord, 2.5, kAskedAgain},
        {"above 2 is asked again on a word without affix", kPlainWord, 12, kAskedAgain},
        {"another kind is wrong", kPrefixWord, 2, kWrongKind},
        {"neither for a word with an affix is wrong", kSuffixNounAndVerb, 0, kWrongKind},
        {"an affix for a word without one is wrong", kPlainWord, 1, kWrongKind},
        {"a negative number is wrong", kPrefixWord, -1, kWrongKind},
        {"a fraction up to 2 is wrong", kPrefixWord, 1.5, kWrongKind},
        {"a fraction just above the kind is wrong", kPlainWord, 0.5, kWrongKind},
    };
    for (const ReplyCase& c : cases) {
        EXPECT_EQ(judgeAffixReply(c.entry, c.reply), c.judgement) << c.rule;
    }
}

// A reply of 22 equals the second-class field of kPrefixWord and is still asked again, so the
// limit of 5 outranks a match. At the lower end a field of 0 does not make the reply 0 right.
TEST(DrillJudgement, TheSecondQuestion) {
    const std::vector<ReplyCase> cases = {
        {"the word's class", kPrefixWord, ClassAdjective, kAccepted},
        {"the first class of a word with two", kSuffixNounAndVerb, ClassNoun, kAccepted},
        {"the second class, when it is a class", kSuffixNounAndVerb, ClassVerb, kAccepted},
        {"a second class of 5 is still a class", word(AffixSuffix, ClassNoun, 5), 5, kAccepted},
        {"above 5 is asked again", kPrefixWord, 6, kAskedAgain},
        {"a fraction above 5 is asked again", kPrefixWord, 5.5, kAskedAgain},
        {"a second class above 5 stands for none: asked again", kPrefixWord, 22, kAskedAgain},
        {"a second class of 6 is none too", word(AffixSuffix, ClassNoun, 6), 6, kAskedAgain},
        {"another class is wrong", kPrefixWord, ClassPreposition, kWrongClass},
        {"0 is wrong", kPrefixWord, 0, kWrongClass},
        {"a second class of 0 is none: 0 is wrong", word(AffixSuffix, ClassNoun, 0), 0,
         kWrongClass},
        {"a negative number is wrong", kPrefixWord, -3, kWrongClass},
        {"a fraction up to 5 is wrong", kSuffixNounAndVerb, 2.5, kWrongClass},
    };
    for (const ReplyCase& c : cases) {
        EXPECT_EQ(judgeClassReply(c.entry, c.reply), c.judgement) << c.rule;
    }
}

TEST(DrillJudgement, TheGoOnGateTakesOnlyACapitalGAndEarnsNothing) {
    // Passing the gate scores 0, so kAccepted with its one point does not fit here.
    EXPECT_EQ(judgeGoOnReply("G"), (Judgement{ReplyKind::Accepted, 0, ""}));
    for (const char* reply : {"g", "GO", "", "G ", "1"}) {
        EXPECT_EQ(judgeGoOnReply(reply), kAskedAgain) << '"' << reply << '"';
    }
}

}  // namespace
}  // namespace talmiro
