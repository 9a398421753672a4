/*
 * Measures every text of a word list against the room its screen has and turns the findings into
 * text. checkWordList reads the bytes into a list, then checkWord builds each word's texts the way
 * the screens print them and adds a problem to that same list for each one too long. problemLines
 * and summaryLine only read the finished list. Lengths are taken from the PC text, one byte to a
 * column; UTF-8 is made only for the messages.
 */
#include "lessons/word_list_check.h"

#include <vector>

#include "console/pc_charset.h"
#include "console/utf8.h"
#include "lessons/word_places.h"

namespace talmiro {

namespace {

// For messages only: the UTF-8 result can have more bytes than the text has columns, so it must
// not be measured.
std::string shown(std::string_view pc) {
    std::string text;
    for (const char c : pc) {
        appendUtf8(text, pcToUnicode(static_cast<std::uint8_t>(c)));
    }
    return "\"" + text + "\"";
}

std::string characters(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " character" : " characters");
}

// Only 1 takes the singular, so 0 gives "0 errors".
std::string plural(int count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The hint's lines as printed: "#" ends a line, and a "#" at the very end leaves nothing to show
// after it.
std::vector<std::string_view> hintLines(std::string_view hint) {
    // "A##B#" gives "A", "" and "B"; an empty hint gives no lines.
    std::vector<std::string_view> lines;
    while (!hint.empty()) {
        const std::size_t end = hint.find('#');
        lines.push_back(hint.substr(0, end));
        // Without the npos case, end + 1 would wrap to 0 and the last line would be taken again
        // forever.
        hint = end == std::string_view::npos ? std::string_view{} : hint.substr(end + 1);
    }
    return lines;
}

void checkWord(WordList& list, const WordListWord& word) {
    const WordEntry& e = word.entry;
    // The room is 29 - 15 = 14, columns 15 to 28.
    if (e.word.size() > static_cast<std::size_t>(kWordRoom)) {
        list.addProblem(word.line, false,
                        "the word " + shown(e.word) + " has " + characters(e.word.size()) +
                            "; the word screen has room for " + std::to_string(kWordRoom) +
                            " inside the frame (row " + std::to_string(kWordRow) + ", columns " +
                            std::to_string(kWordColumn) + " to " +
                            std::to_string(kWordColumn + kWordRoom - 1) + ")");
    }
    const WordParts parts = partsInOrder(e);
    // Other words are skipped because printWordParts prints no parts for them.
    if (e.affixKind == AffixPrefix || e.affixKind == AffixSuffix) {
        const std::string split = std::string(parts.first) + "+" + std::string(parts.second);
        // With 40 columns the room is 40 - 15 + 1 = 26: "UN+HAPPY" takes 8.
        if (split.size() > static_cast<std::size_t>(kSplitRoom)) {
            list.addProblem(word.line, false,
                            "the word's parts with their \"+\", " + shown(split) + ", have " +
                                characters(split.size()) + "; the word screen has room for " +
                                std::to_string(kSplitRoom) + " (row " + std::to_string(kSplitRow) +
                                ", columns " + std::to_string(kSplitColumn) + " to " +
                                std::to_string(kTextColumns) + ")");
        }
        // Must match what showReviewLine prints, spaces included. It can fail where the split
        // fits: two parts of 12 and a word of 14 make a split of 25, but a review line of 12 + 3 +
        // 12 + 3 + 14 = 44.
        const std::string review =
            std::string(parts.first) + " + " + std::string(parts.second) + " = " + e.word;
        if (review.size() > static_cast<std::size_t>(kReviewRoom)) {
            list.addProblem(word.line, false,
                            "the review's line " + shown(review) + " has " +
                                characters(review.size()) + "; the review screen has room for " +
                                std::to_string(kReviewRoom) + " (one row)");
        }
    }
    const std::vector<std::string_view> lines = hintLines(e.hint);
    // The room is 20 - 15 = 5 lines, rows 15 to 19.
    if (lines.size() > static_cast<std::size_t>(kHintLineRoom)) {
        list.addProblem(word.line, false,
                        "the hint has " + plural(static_cast<int>(lines.size()), "line", "lines") +
                            "; the hint screen has room for " + std::to_string(kHintLineRoom) +
                            " (rows " + std::to_string(kHintRowAfterClass) + " to " +
                            std::to_string(kGoOnRow - 1) + ", above the prompt to go on)");
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].size() > static_cast<std::size_t>(kHintColumnRoom)) {
            // Points at the hint line's own place in the file where a start is recorded for it,
            // otherwise at the word's line.
            const int line = k < word.hintLineStarts.size() ? word.hintLineStarts[k] : word.line;
            list.addProblem(line, false,
                            "hint line " + std::to_string(k + 1) + " has " +
                                characters(lines[k].size()) + "; a hint line has room for " +
                                std::to_string(kHintColumnRoom) +
                                " (a row, less its last column: a full row moves the next line "
                                "down one more)");
        }
    }
}

}  // namespace

void checkScreenRoom(WordList& list) {
    for (const WordListWord& word : list.words) {
        checkWord(list, word);
    }
}

// The room check runs even when reading found problems, so one call reports both kinds.
WordList checkWordList(std::string_view bytes, std::string_view fileName) {
    WordList list = readWordList(bytes, fileName);
    checkScreenRoom(list);
    return list;
}

// Only warnings carry a label: "LIST:7: warning: ..." against "LIST:7: ..." for an error. A list
// without problems gives an empty text.
std::string problemLines(const WordList& list, std::string_view fileName) {
    std::string lines;
    for (const WordListProblem& problem : list.problems) {
        lines += std::string(fileName) + ":" + std::to_string(problem.line) + ": " +
                 (problem.warning ? "warning: " : "") + problem.message + "\n";
    }
    return lines;
}

std::string summaryLine(const WordList& list) {
    return plural(static_cast<int>(list.words.size()), "word", "words") + ", " +
           plural(list.errorCount(), "error", "errors") + ", " +
           plural(list.warningCount(), "warning", "warnings");
}

}  // namespace talmiro
