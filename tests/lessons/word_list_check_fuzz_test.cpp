// The word-list check over mutated files, bounded in count: it always answers, every problem
// names a line of the file, and whatever it lets through is a list the screens can show.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "lessons/word_list_check.h"
#include "lessons/word_places.h"

namespace talmiro {
namespace {

// Counts lines apart from the checker, as the upper bound for the line numbers it reports. LF, CR
// and CRLF each end one line, the pair being counted at its LF: "a\r\nb\rc" has 3 lines. An empty
// file has 1, and a line end at the very end opens one more.
int lineCount(const std::string& bytes) {
    int lines = 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' ||
            (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
            ++lines;
        }
    }
    return lines;
}

// Texts that only the screen's own characters make up, each within its room.
void expectShowable(const WordEntry& e) {
    for (const std::string* text : {&e.word, &e.root, &e.affix, &e.hint}) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and
        // pass for control characters.
        EXPECT_TRUE(std::none_of(text->begin(), text->end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20;
        })) << *text;
    }
    EXPECT_FALSE(e.word.empty());
    // As a word of the list, the sentinel would end the table before the words after it.
    EXPECT_NE(e.word, kSentinelWord);
    EXPECT_LE(e.word.size(), static_cast<std::size_t>(kWordRoom));
    EXPECT_GE(e.affixKind, 0);
    EXPECT_LE(e.affixKind, 2);
    EXPECT_LE(std::count(e.hint.begin(), e.hint.end(), '#'), kHintLineRoom);
}

TEST(WordListCheckFuzz, MutatedFilesAreAnsweredAndOnlyShowableListsPass) {
    WordTable builtIn;
    ClassDescriptions descriptions;
    loadWordTable(builtIn, descriptions);
    const std::string original = writeWordList(builtIn, "Built-in words");
    // The zero byte needs the count constructor; written as a literal it would give an empty
    // string.
    const std::string pieces[] = {
        "\"",  ",",      ";",    "\t",       "\r\n",         "\n",
        "\r",  "#",      "\xC3", "\xC3\xA9", "\xE2\x99\xAA", std::string(1, '\0'),
        "EOF", "prefix", "7",    "  "};
    // A fixed seed, with the draws reduced by % and not by a library distribution, repeats the
    // same rounds on every run.
    std::mt19937 random(20261225);
    int teachable = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string file = original;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The + 1 allows a place just past the end and avoids a division by zero once an edit
            // has emptied the file. Only the byte replacement below must then check `at`.
            const std::size_t at = random() % (file.size() + 1);
            switch (random() % 4) {
                case 0:
                    file.insert(at, pieces[random() % std::size(pieces)]);
                    break;
                case 1:
                    file.erase(at, random() % 40);
                    break;
                case 2:
                    if (at < file.size()) {
                        file[at] = static_cast<char>(random() % 256);
                    }
                    break;
                default:
                    file.resize(at);
                    break;
            }
        }
        const WordList list = checkWordList(file, "fuzz.csv");
        const int lines = lineCount(file);
        for (const WordListProblem& problem : list.problems) {
            EXPECT_GE(problem.line, 1);
            EXPECT_LE(problem.line, lines) << problem.message;
        }
        if (list.teachable()) {
            ++teachable;
            EXPECT_GE(list.words.size(), 1u);
            EXPECT_LE(list.words.size(), static_cast<std::size_t>(kWordCapacity));
            for (const WordListWord& word : list.words) {
                expectShowable(word.entry);
            }
        } else {
            // A refusal needs at least one error; warnings alone do not explain it.
            EXPECT_GT(list.errorCount(), 0);
        }
        // Stops at the first bad round and prints its file, so one fault is not reported again for
        // thousands of rounds.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "round " << round << ", file:\n" << file;
            break;
        }
    }
    // Small edits leave many files teachable: the test sees both sides.
    EXPECT_GT(teachable, 100);
    EXPECT_LT(teachable, 2900);
}

}  // namespace
}  // namespace talmiro
