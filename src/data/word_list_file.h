// A teacher's word list: one UTF-8 text file as a spreadsheet saves it (CSV or tab-separated),
// read into the words of the word table, and the built-in words written out in the same form.
//
// The file's first row names the columns, in any order and any case: word, root, affix, affix
// kind, word class, second class and hint, and optionally title. The separator (comma,
// semicolon or tab) is the first of them in the header row. Cells are quoted as RFC 4180 has it
// (a quoted cell may hold line breaks and doubled quotes); a byte-order mark, CR LF and LF are
// all taken. Nothing here touches the file system: the reader takes the file's bytes and its
// name, so the browser build checks a list with the same code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/word_table.h"

namespace talmiro {

struct WordListProblem {
    int line = 0;  // of the file, from 1
    bool warning = false;
    std::string message;
};

struct WordListWord {
    int line = 0;  // where the word's row starts
    // Texts in PC codes; the hint's line ends as "#", real line breaks included. A second
    // class left empty is 0 (none); a root or affix left empty is "x".
    WordEntry entry;
    // The file line each of the hint's lines starts on (one per "#" or line break, plus one).
    std::vector<int> hintLineStarts;
};

struct WordList {
    // UTF-8: the first cell of the title column, else the file's name without folder and
    // extension.
    std::string title;
    std::vector<WordListWord> words;
    // In the order of the file's lines.
    std::vector<WordListProblem> problems;

    int errorCount() const;
    int warningCount() const;
    // Only a list without errors is ever taught.
    bool teachable() const { return errorCount() == 0; }
    // Adds a problem, keeping the order of lines (a problem of an earlier line goes first).
    void addProblem(int line, bool warning, std::string message);
};

inline constexpr int kMaxTitleCharacters = 40;

// Reads a whole list and notes every problem of the file's form and content it can see. The
// screens' room for each text is checked in the lessons layer (checkWordList), where the
// screens are laid out.
WordList readWordList(std::string_view bytes, std::string_view fileName);

// The items loadWordTable reads: seven per word in the table's order of fields, then the
// sentinel (never read after a hundredth word, as with any list of 100).
std::vector<std::string> wordTableItems(const WordList& list);

// A word table, from entry 1 up to its sentinel or entry 100, as a word-list file that reads
// back into the same table: comma-separated, CR LF line ends, kinds and classes by name, the
// hint with "#" line ends, the title in the first word's row.
std::string writeWordList(const WordTable& table, std::string_view title);

}  // namespace talmiro
