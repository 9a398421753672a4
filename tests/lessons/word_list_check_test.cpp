// The room each text of a word list has on the lesson's screens, rule by rule at its bounds.
#include "lessons/word_list_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talmiro {
namespace {

const std::string kHeader = "word,root,affix,affix kind,word class,second class,hint\n";

// Only the hint is quoted, so it alone may hold commas or line ends; the other texts must be
// plain.
std::string row(const std::string& word, const std::string& root, const std::string& affix,
                const std::string& kind, const std::string& hint) {
    return word + "," + root + "," + affix + "," + kind + ",noun,,\"" + hint + "\"\n";
}

std::string times(int n, char c) {
    return std::string(static_cast<std::size_t>(n), c);
}

// Puts '#' between the lines and none after the last: lines(3, 2) gives "hh#hh#hh". A case that
// wants a closing line end adds its own.
std::string lines(int count, int length) {
    std::string hint;
    for (int i = 0; i < count; ++i) {
        hint += (i ? "#" : "") + times(length, 'h');
    }
    return hint;
}

TEST(WordListCheck, EachTextAtTheEdgeOfItsRoom) {
    struct Case {
        const char* what;
        std::string row;
        std::string problems;  // "" where the list can be taught
    };
    // The lengths are sums. Parts: 23 + 1 for the "+" + 2 = 26 fits, 24 gives 27. Review line: 10
    // + 3 + 10 + 3 + 14 = 40 fits, with 3 each for " + " and " = "; a root of 11 gives 41. Each
    // refused case breaks a single rule: that root of 11 makes parts of only 22.
    const std::vector<Case> cases{
        {"a word of 14 fills the frame", row(times(14, 'W'), "R", "A", "suffix", "h"), ""},
        {"a word of 15 reaches the frame's side", row(times(15, 'W'), "x", "x", "neither", "h"),
         "list.csv:2: the word \"" + times(15, 'W') +
             "\" has 15 characters; the word screen has room for 14 inside the frame (row 5, "
             "columns 15 to 28)\n"},
        {"parts of 26 with their + fill row 7", row("W", times(23, 'R'), "AA", "suffix", "h"), ""},
        {"parts of 27 cross row 7's end", row("W", times(24, 'R'), "AA", "prefix", "h"),
         "list.csv:2: the word's parts with their \"+\", \"AA+" + times(24, 'R') +
             "\", have 27 characters; the word screen has room for 26 (row 7, columns 15 to "
             "40)\n"},
        {"a review line of 40", row(times(14, 'W'), times(10, 'R'), times(10, 'A'), "suffix", "h"),
         ""},
        {"a review line of 41", row(times(14, 'W'), times(11, 'R'), times(10, 'A'), "suffix", "h"),
         "list.csv:2: the review's line \"" + times(11, 'R') + " + " + times(10, 'A') + " = " +
             times(14, 'W') +
             "\" has 41 characters; the review screen has room for 40 (one row)\n"},
        {"a word without affix shows no parts, however long",
         row("W", times(30, 'R'), times(30, 'A'), "neither", "h"), ""},
        {"five hint lines of 39", row("W", "R", "A", "suffix", lines(5, 39)), ""},
        {"a line end after the fifth line shows nothing more",
         row("W", "R", "A", "suffix", lines(5, 3) + "#"), ""},
        {"six hint lines", row("W", "R", "A", "suffix", lines(6, 3)),
         "list.csv:2: the hint has 6 lines; the hint screen has room for 5 (rows 15 to 19, "
         "above the prompt to go on)\n"},
        {"a hint line of 40, on the file's line where it starts",
         row("W", "R", "A", "suffix", "short\n" + times(40, 'h')),
         "list.csv:3: hint line 2 has 40 characters; a hint line has room for 39 (a row, less "
         "its last column: a full row moves the next line down one more)\n"},
        {"a word without affix gets no more hint lines", row("W", "x", "x", "neither", lines(6, 3)),
         "list.csv:2: the hint has 6 lines; the hint screen has room for 5 (rows 15 to 19, "
         "above the prompt to go on)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WordList list = checkWordList(kHeader + c.row, "list.csv");
        // Compares the whole report, so an additional message fails the case as surely as a
        // missing one.
        EXPECT_EQ(problemLines(list, "list.csv"), c.problems);
        // Holds because the problems expected in this table are all errors; a warning would leave
        // the list teachable, as the next test shows.
        EXPECT_EQ(list.teachable(), c.problems.empty());
    }
}

TEST(WordListCheck, SummaryCountsWordsErrorsAndWarnings) {
    std::string text = kHeader;
    for (int i = 1; i <= 11; ++i) {
        text += row("W" + std::to_string(i), "R", "A", "suffix", "h");
    }
    text += row("W3", "R", "A", "suffix", "h");
    const WordList twice = checkWordList(text, "list.csv");
    EXPECT_EQ(problemLines(twice, "list.csv"),
              "list.csv:13: warning: the word \"W3\" is given twice (first on line 4)\n");
    EXPECT_EQ(summaryLine(twice), "12 words, 0 errors, 1 warning");
    EXPECT_TRUE(twice.teachable());

    // A prefix word with an empty root is an error, yet the word is counted. The summary takes the
    // singular for 1 and the plural for 0.
    const WordList one = checkWordList(kHeader + row("W", "", "A", "prefix", "h"), "list.csv");
    EXPECT_EQ(summaryLine(one), "1 word, 1 error, 0 warnings");
}

}  // namespace
}  // namespace talmiro
