// The form of the built-in hints and how they sit on the word screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "data/loaded_words.h"
#include "data/word_table.h"
#include "lessons/hint.h"
#include "lessons/word_list_check.h"
#include "lessons/word_places.h"
#include "support/headless_console.h"

namespace talmiro {
namespace {

using testing::HeadlessConsole;

// Every `word' opens with a backquote and closes with an apostrophe before the next one opens.
bool quotesArePaired(std::string_view hint) {
    bool open = false;
    for (char c : hint) {
        if (c == '`') {
            if (open) {
                return false;
            }
            open = true;
        } else if (c == '\'') {
            if (!open) {
                return false;
            }
            open = false;
        }
    }
    return !open;
}

// The room a hint has on its screen is the rule a teacher's list is checked by: the built-in
// words, exported as a teacher's list, pass that check without a word said.
TEST(HintText, EveryBuiltInHintFitsTheRoomATeachersHintIsCheckedFor) {
    testing::LoadedWords state;
    loadWordTable(state.wordTable, state.classDescriptions);
    const WordList list =
        checkWordList(writeWordList(state.wordTable, "Built-in words"), "built-in.csv");
    EXPECT_EQ(problemLines(list, "built-in.csv"), "");
    EXPECT_EQ(list.words.size(), 48u);
}

TEST(HintText, EveryBuiltInHintHasTheLessonsForm) {
    testing::LoadedWords state;
    loadWordTable(state.wordTable, state.classDescriptions);
    for (int i = 1; i <= 48; ++i) {
        const std::string& hint = state.wordTable[i].hint;
        SCOPED_TRACE(state.wordTable[i].word);
        EXPECT_NE(hint.find_first_not_of("# "), std::string::npos) << "an empty hint";
        EXPECT_LE(hint.size(), 170u);
        EXPECT_TRUE(quotesArePaired(hint)) << hint;
        EXPECT_TRUE(std::any_of(hint.begin(), hint.end(), [](unsigned char c) {
            return std::islower(c);
        })) << "hints are in mixed case";
    }
}

TEST(HintText, EveryBuiltInHintEndsAboveTheGoOnPrompt) {
    testing::LoadedWords state;
    loadWordTable(state.wordTable, state.classDescriptions);
    for (int i = 1; i <= 48; ++i) {
        const WordEntry& entry = state.wordTable[i];
        SCOPED_TRACE(entry.word);
        const int startRow =
            entry.affixKind == AffixNeither ? kHintRowWithoutAffix : kHintRowAfterClass;
        HeadlessConsole h;
        h.console.moveCursor(startRow, 1);
        printHint(h.console, entry.hint);
        // Nothing scrolled: the hint still begins where it was started.
        EXPECT_EQ(h.row(startRow)[0], entry.hint[0]);
        for (int row = kGoOnRow; row <= kTextRows; ++row) {
            EXPECT_EQ(h.row(row), "") << "row " << row;
        }
    }
}

}  // namespace
}  // namespace talmiro
