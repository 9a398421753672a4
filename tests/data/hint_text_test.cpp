// The form of the built-in hints and how they sit on the word screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "data/loaded_words.h"
#include "data/word_table.h"
#include "lessons/hint.h"
#include "support/headless_console.h"

namespace talmiro {
namespace {

using testing::HeadlessConsole;

// The go-on prompt stands on this row, below the hint.
constexpr int kGoOnRow = 20;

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

TEST(HintText, PairingCheckItself) {
    EXPECT_TRUE(quotesArePaired("as in `outer', `upper'"));
    EXPECT_FALSE(quotesArePaired("`open"));
    EXPECT_FALSE(quotesArePaired("it's"));
    EXPECT_FALSE(quotesArePaired("`a `b'"));
}

TEST(HintText, EveryBuiltInHintHasTheLessonsForm) {
    testing::LoadedWords state;
    loadWordTable(state.wordTable, state.classDescriptions);
    for (int i = 1; i <= 48; ++i) {
        const std::string& hint = state.wordTable[i].hint;
        SCOPED_TRACE(state.wordTable[i].word);
        ASSERT_FALSE(hint.empty());
        const auto lines = std::count(hint.begin(), hint.end(), '#') + 1;
        EXPECT_GE(lines, 1);
        EXPECT_LE(lines, 5);
        EXPECT_LE(hint.size(), 170u);
        // A longer line breaks a word at the screen's edge; one of exactly 40 columns leaves
        // the row below it empty, since the console has already moved on.
        for (std::size_t start = 0; start <= hint.size();) {
            const std::size_t end = std::min(hint.find('#', start), hint.size());
            EXPECT_LE(end - start, 39u) << "line: " << hint.substr(start, end - start);
            start = end + 1;
        }
        EXPECT_TRUE(quotesArePaired(hint));
        EXPECT_TRUE(std::any_of(hint.begin(), hint.end(), [](unsigned char c) {
            return std::islower(c);
        })) << "hints are in mixed case";
        EXPECT_NE(hint.find_first_not_of("# "), std::string::npos);
    }
}

TEST(HintText, EveryBuiltInHintEndsAboveTheGoOnPrompt) {
    testing::LoadedWords state;
    loadWordTable(state.wordTable, state.classDescriptions);
    for (int i = 1; i <= 48; ++i) {
        const WordEntry& entry = state.wordTable[i];
        SCOPED_TRACE(entry.word);
        const int startRow = entry.affixKind == AffixNeither ? 14 : 15;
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
