/*
 * Checks how loadWordTable turns a flat run of texts, seven to a record, into numbered entries,
 * and where it stops: at the sentinel word or when the table is full. The built-in list is loaded
 * to check its size, chosen entries and the limits its fields keep. Made-up lists then try the two
 * ways of stopping, with field texts that carry their record's number so that a shifted field
 * shows up. One further test compares the class menu on a headless console with the labels and
 * descriptions.
 */
#include "data/word_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/loaded_words.h"
#include "lessons/word_screen.h"
#include "support/headless_console.h"

namespace talmiro {
namespace {

// True for an entry still in its default state, which is how the tests show that loading left it
// alone.
bool isEmpty(const WordEntry& e) {
    return e.word.empty() && e.root.empty() && e.affix.empty() && e.affixKind == 0 &&
           e.wordClass == 0 && e.altWordClass == 0 && e.hint.empty();
}

// A list of `records` made-up records, each field naming its record, then `tail`.
struct MadeUpList {
    std::vector<std::string> texts;
    std::vector<std::string_view> items;

    // The views are made last, once texts has stopped growing. A growing vector moves its strings,
    // and a short string may hold its characters inside itself, so views taken earlier could
    // dangle.
    MadeUpList(int records, std::vector<std::string> tail = {}) {
        for (int r = 1; r <= records; ++r) {
            const std::string n = std::to_string(r);
            // The order is word, root, affix, affix kind, word class, second class, hint. Record 3
            // gives W3, R3, A3, 2, 4, 03 and "hint 3"; the class is 3 % 5 + 1 = 4 and stays within
            // 1 to 5. The leading zero tests how numbers are read.
            for (std::string text : {"W" + n, "R" + n, "A" + n, std::string("2"),
                                     std::to_string(r % 5 + 1), "0" + n, "hint " + n}) {
                texts.push_back(std::move(text));
            }
        }
        for (std::string& text : tail) {
            texts.push_back(std::move(text));
        }
        items.assign(texts.begin(), texts.end());
    }
};

TEST(WordTable, BuiltInListIsFortyEightRecordsThenTheSentinel) {
    const auto data = builtInWordData();
    // 48 records of seven items and the single sentinel item make 337.
    ASSERT_EQ(data.size(), 48u * 7 + 1);
    EXPECT_EQ(data.back(), "EOF");
}

TEST(WordTable, LoadsTheBuiltInWordsUpToTheSentinel) {
    testing::LoadedWords state;
    loadWordTable(state.wordTable, state.classDescriptions);
    const WordTable& t = state.wordTable;

    EXPECT_EQ(t[1].word, "SAYING");
    const WordEntry& doctor = t[48];
    EXPECT_EQ(doctor.word, "DOCTOR");
    EXPECT_EQ(doctor.root, "[doctus - Latin]");
    EXPECT_EQ(doctor.affix, "OR");
    EXPECT_EQ(doctor.affixKind, AffixSuffix);
    EXPECT_EQ(doctor.wordClass, ClassNoun);
    EXPECT_EQ(doctor.altWordClass, 96);
    EXPECT_FALSE(doctor.hint.empty());

    EXPECT_EQ(t[49].word, "EOF");
    // The sentinel takes up one item, not a record. With the word cleared from a copy, what
    // remains must be an untouched entry.
    WordEntry sentinelRest = t[49];
    sentinelRest.word.clear();
    EXPECT_TRUE(isEmpty(sentinelRest));
    for (int i = 50; i <= kWordCapacity; ++i) {
        EXPECT_TRUE(isEmpty(t[i])) << "entry " << i;
    }
    // Words are numbered from 1, so entry 0 exists but loading does not fill it.
    EXPECT_TRUE(isEmpty(t.entries[0]));
}

TEST(WordTable, EntriesWithoutAffix) {
    testing::LoadedWords state;
    loadWordTable(state.wordTable, state.classDescriptions);
    const WordEntry& repeat = state.wordTable[6];
    EXPECT_EQ(repeat.word, "REPEAT");
    EXPECT_EQ(repeat.root, "x");
    EXPECT_EQ(repeat.affix, "x");
    EXPECT_EQ(repeat.affixKind, AffixNeither);
    EXPECT_EQ(repeat.wordClass, ClassVerb);
    EXPECT_EQ(repeat.altWordClass, ClassNoun);

    // A compound keeps its two parts but still counts as a word without affix.
    const WordEntry& grandfather = state.wordTable[36];
    EXPECT_EQ(grandfather.word, "GRANDFATHER");
    EXPECT_EQ(grandfather.root, "FATHER");
    EXPECT_EQ(grandfather.affix, "GRAND");
    EXPECT_EQ(grandfather.affixKind, AffixNeither);
}

TEST(WordTable, SecondWordClassIsStoredAsGiven) {
    testing::LoadedWords state;
    loadWordTable(state.wordTable, state.classDescriptions);
    EXPECT_EQ(state.wordTable[2].word, "QUIZZES");
    EXPECT_EQ(state.wordTable[2].altWordClass, ClassVerb);
    EXPECT_EQ(state.wordTable[3].word, "UNHAPPY");
    // 22 is no part of speech, yet the loader keeps it without checking; code that uses the field
    // must do its own range test.
    EXPECT_EQ(state.wordTable[3].altWordClass, 22);
}

TEST(WordTable, EveryBuiltInRecordIsWellFormed) {
    testing::LoadedWords state;
    loadWordTable(state.wordTable, state.classDescriptions);
    for (int i = 1; i <= 48; ++i) {
        const WordEntry& e = state.wordTable[i];
        SCOPED_TRACE(e.word);
        EXPECT_FALSE(e.word.empty());
        EXPECT_LE(e.word.size(), 13u);
        EXPECT_GE(e.affixKind, 0);
        EXPECT_LE(e.affixKind, 2);
        EXPECT_GE(e.wordClass, 1);
        EXPECT_LE(e.wordClass, 5);
        EXPECT_FALSE(e.root.empty());
        EXPECT_FALSE(e.affix.empty());
    }
}

// The menu the student answers from, the label an accepted answer shows and the description
// below it live in three tables: they must name the same five parts of speech in the same
// order, and each description must fit the row it is printed on.
TEST(WordTable, TheClassMenuLabelsAndDescriptionsAgree) {
    testing::LoadedWords state;
    loadWordTable(state.wordTable, state.classDescriptions);
    testing::HeadlessConsole h;
    showClassMenu(h.console);
    for (int wordClass = 1; wordClass <= 5; ++wordClass) {
        SCOPED_TRACE(wordClass);
        const std::string label(classLabel(wordClass));
        // These two checks must stop the test on failure: back() needs a non-empty label, and the
        // comparison below cuts off the last character on the understanding that it is the > sign.
        ASSERT_FALSE(label.empty());
        ASSERT_EQ(label.back(), '>');
        // The menu starts on row 12, so class 3 with the label "ADJECTIVE>" must stand on row 14
        // as "3. ADJECTIVE".
        EXPECT_EQ(h.row(11 + wordClass),
                  std::to_string(wordClass) + ". " + label.substr(0, label.size() - 1));
        const std::string& description = state.classDescriptions[wordClass];
        EXPECT_FALSE(description.empty());
        EXPECT_LT(description.size(), static_cast<std::size_t>(kTextColumns));
    }
    EXPECT_EQ(h.row(17), "") << "the menu has five parts of speech";
    // A class number outside the menu (a teacher's list may hold one) shows nothing.
    for (int wordClass : {-1, 0, 6, 22}) {
        EXPECT_EQ(classLabel(wordClass), "") << wordClass;
    }
    // Here the number is an index and not an argument, so this list keeps to smaller numbers than
    // the one above and leaves out -1 and 22.
    for (int wordClass : {0, 6, 10}) {
        EXPECT_EQ(state.classDescriptions[wordClass], "") << wordClass;
    }
}

TEST(WordTable, FullListsFillAllEntriesAndStoreNoSentinel) {
    // With 100 records the sentinel comes up just after the table is full; with 101 a further
    // record does. Both must end with W100 in entry 100 and the rest unread.
    for (int records : {100, 101}) {
        SCOPED_TRACE(records);
        MadeUpList list(records, {"EOF"});
        testing::LoadedWords state;
        loadWordTable(state.wordTable, state.classDescriptions, list.items);
        EXPECT_EQ(state.wordTable[1].word, "W1");
        const WordEntry& last = state.wordTable[100];
        EXPECT_EQ(last.word, "W100");
        EXPECT_EQ(last.root, "R100");
        EXPECT_EQ(last.affix, "A100");
        EXPECT_EQ(last.affixKind, 2);
        EXPECT_EQ(last.wordClass, 1);
        EXPECT_EQ(last.altWordClass, 100);  // "0100" is decimal, not octal
        EXPECT_EQ(last.hint, "hint 100");
        for (int i = 1; i <= kWordCapacity; ++i) {
            EXPECT_NE(state.wordTable[i].word, "EOF") << i;
        }
    }
}

TEST(WordTable, NothingAfterTheSentinelIsRead) {
    // The tail after EOF is a complete, valid record, so a loader that read on would have no
    // trouble storing LATER in entry 5.
    MadeUpList list(3, {"EOF", "LATER", "x", "x", "0", "1", "2", "never loaded"});
    testing::LoadedWords state;
    loadWordTable(state.wordTable, state.classDescriptions, list.items);
    EXPECT_EQ(state.wordTable[3].word, "W3");
    EXPECT_EQ(state.wordTable[3].altWordClass, 3);  // "03"
    EXPECT_EQ(state.wordTable[4].word, "EOF");
    EXPECT_TRUE(isEmpty(state.wordTable[5]));
}

}  // namespace
}  // namespace talmiro
