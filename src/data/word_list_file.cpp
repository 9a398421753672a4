/*
 * Converts a word list between a teacher's text file and the lesson's words. readWordList checks
 * and splits the bytes, maps the header row to columns and gives each later row that is not blank
 * to one RowReader, which turns cells into PC codes through CellReader. Problems gather in the
 * WordList, so one reading reports many of them, and rows with errors are added as words too: look
 * at errorCount before using the words. wordTableItems flattens a list into seven items a word,
 * and writeWordList makes a file from a finished table.
 */
#include "data/word_list_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>

#include "console/pc_charset.h"
#include "console/utf8.h"
#include "data/csv_text.h"

namespace talmiro {

namespace {

// The values index arrays of kColumns.size() elements here, so they must run from 0 without gaps,
// with one entry of kColumns for each.
enum class Column { Word, Root, Affix, AffixKind, WordClass, SecondClass, Hint, Title };

// `name` must be in the form csvHeaderKey returns, small letters and single blanks, or no header
// cell can match it.
struct ColumnName {
    Column column;
    std::string_view name;
};

// In the order a new list's header row names them.
constexpr std::array<ColumnName, 8> kColumns{{
    {Column::Word, "word"},
    {Column::Root, "root"},
    {Column::Affix, "affix"},
    {Column::AffixKind, "affix kind"},
    {Column::WordClass, "word class"},
    {Column::SecondClass, "second class"},
    {Column::Hint, "hint"},
    {Column::Title, "title"},
}};

// The names of kColumns again, as prose for a message: a change there has to be made here too.
constexpr std::string_view kColumnList =
    "word, root, affix, affix kind, word class, second class, hint and title";

// The index is the number a WordEntry stores, so the order is fixed: 1 is prefix and 2 is suffix.
constexpr std::array<std::string_view, 3> kKindNames{"neither", "prefix", "suffix"};
// Indexed by class number, 1 to 5. The empty name at 0 keeps the numbers in step and is never
// offered as a match.
constexpr std::array<std::string_view, 6> kClassNames{"",          "verb",   "noun",
                                                      "adjective", "adverb", "preposition"};

using Cell = CsvCell;
using Record = CsvRecord;

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// At least four digits: a tab is U+0009, while U+1F600 takes five. Sixteen bytes hold any 32-bit
// value.
std::string codePoint(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

std::string lowered(std::string_view text) {
    std::string low(text);
    for (char& c : low) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return low;
}

// The reading of one cell into PC codes, with the problems of its characters.
class CellReader {
public:
    // Keeps references to the list and the cell and a view of the column's name, so a reader is
    // made for one call and not stored.
    CellReader(WordList& list, const Cell& cell, std::string_view column)
        : list_(list), cell_(cell), column_(column) {}

    // The cell's text in PC codes, leading and trailing blanks dropped. A line break is a
    // problem: only a hint may hold one.
    std::string plain() { return convert(csvTrimmed(cell_.text), false, nullptr); }

    // The hint: taken as it stands, blanks included; a line break becomes "#".
    std::string hint(std::vector<int>& lineStarts) {
        return convert(cell_.text, true, &lineStarts);
    }

private:
    // Works through the text one character at a time. One that cannot be shown is noted and left
    // out, and the loop goes on, so a single pass finds all of them in a cell. The text must be
    // valid UTF-8, which readWordList has checked before, as the decoder's status is not looked at
    // here. breaksAreLineEnds needs a lineStarts that is not null.
    std::string convert(std::string_view text, bool breaksAreLineEnds,
                        std::vector<int>* lineStarts) {
        std::string pc;
        int line = cell_.line;
        int position = 0;  // of the character in its line of the cell
        if (lineStarts) {
            lineStarts->assign(1, line);
        }
        for (std::size_t i = 0; i < text.size();) {
            const auto byte = static_cast<unsigned char>(text[i]);
            // Counts characters, not bytes: in "éa" the a is character 2.
            ++position;
            // Printable ASCII is its own PC code.
            if (byte >= 0x20 && byte < 0x7F && byte != '#') {
                pc += static_cast<char>(byte);
                ++i;
                continue;
            }
            const Utf8Step step = decodeUtf8(text.substr(i));
            i += step.length;
            const char32_t c = step.character;
            if (c == U'\n' && breaksAreLineEnds) {
                pc += '#';
                ++line;
                position = 0;
                lineStarts->push_back(line);
                continue;
            }
            // A "#" typed in the file also ends a hint line, but the file line stays the same. No
            // `continue` here: the character itself is still added below. This is why "#" is kept
            // out of the short way for ASCII.
            if (c == U'#' && lineStarts) {
                lineStarts->push_back(line);
            }
            // Only plain() gets this far with a line break. The line and position still move on,
            // so that later problems in the cell are placed correctly.
            if (c == U'\n') {
                note(line, "a line break (only a hint may hold line breaks)");
                ++line;
                position = 0;
                continue;
            }
            // Such a character would not be visible in a message, so it is named by its code point
            // alone. This also catches a tab inside a quoted cell.
            if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
                note(line, "character " + std::to_string(position) + " is the control character " +
                               codePoint(c) + ", which the screen cannot show");
                continue;
            }
            const std::optional<std::uint8_t> code = unicodeToPc(c);
            // Only the set's own characters: a look-alike taken in its place would be a silent
            // substitute.
            const bool own = code && pcToUnicode(*code) == c;
            // Belonging to the set is not enough: codes under 0x20 act as controls when printed,
            // and they get the last message below.
            if (own && *code >= 0x20) {
                pc += static_cast<char>(*code);
                continue;
            }
            std::string shown;
            appendUtf8(shown, c);
            if (!own) {
                note(line, "character " + std::to_string(position) + ", '" + shown + "' (" +
                               codePoint(c) + "), is not in the PC character set the screen shows");
                continue;
            }
            note(line, "character " + std::to_string(position) + ", '" + shown + "' (" +
                           codePoint(c) +
                           "), is a PC control code, which the screen acts on instead of showing");
        }
        return pc;
    }

    // Always an error, not a warning, because the character is lost from the text.
    void note(int line, const std::string& what) {
        list_.addProblem(line, false, std::string(column_) + ": " + what);
    }

    WordList& list_;
    const Cell& cell_;
    std::string_view column_;
};

// Takes the name in any case or the number: " Prefix " and "1" both give 1. An empty cell gives
// nothing, and the caller decides whether that is a problem.
std::optional<int> affixKind(std::string_view text) {
    const std::string key = lowered(csvTrimmed(text));
    for (int kind = 0; kind < static_cast<int>(kKindNames.size()); ++kind) {
        if (key == kKindNames[kind] || key == std::to_string(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

// Starts at 1, so that neither an empty cell nor "0" passes for a class; "Noun" and "2" both give
// 2.
std::optional<int> wordClass(std::string_view text) {
    const std::string key = lowered(csvTrimmed(text));
    for (int c = 1; c < static_cast<int>(kClassNames.size()); ++c) {
        if (key == kClassNames[c] || key == std::to_string(c)) {
            return c;
        }
    }
    return std::nullopt;
}

// The file's name without its folders and its last extension.
std::string nameOfFile(std::string_view fileName) {
    // Both kinds of slash end a folder's name, whatever the platform.
    if (const std::size_t slash = fileName.find_last_of("/\\"); slash != std::string_view::npos) {
        fileName.remove_prefix(slash + 1);
    }
    // A dot at the very start is no extension, so ".words" stays whole; "unit.2.csv" gives
    // "unit.2".
    if (const std::size_t dot = fileName.rfind('.'); dot != std::string_view::npos && dot > 0) {
        fileName = fileName.substr(0, dot);
    }
    return std::string(fileName);
}

// Reads the rows after the header into words.
class RowReader {
public:
    // One reader must serve the whole list: the word count, the first line of each word and the
    // line of the title carry over from row to row. `columns` has one element for each header
    // cell, in their order.
    RowReader(WordList& list, std::vector<std::optional<Column>> columns)
        : list_(list), columns_(std::move(columns)) {
        // Goes through the member, as the parameter has been moved from by now.
        for (const std::optional<Column>& column : columns_) {
            if (column) {
                present_[static_cast<std::size_t>(*column)] = true;
            }
        }
    }

    // Sorts the row's cells by column, checks and converts them, and adds one word whatever was
    // found, so that a bad row hides nothing in the rows after it.
    void read(const Record& record) {
        // Only its address matters: it marks the columns this row has no cell for. A cell that is
        // there but empty keeps its own line for messages.
        const Cell empty;
        std::array<const Cell*, kColumns.size()> cells{};
        cells.fill(&empty);
        bool stray = false;
        for (std::size_t c = 0; c < record.cells.size(); ++c) {
            const Cell& cell = record.cells[c];
            if (c < columns_.size() && columns_[c]) {
                // readHeader gives a column to one position at most, so no cell replaces another
                // here.
                cells[static_cast<std::size_t>(*columns_[c])] = &cell;
            } else if (!csvTrimmed(cell.text).empty() && !stray) {
                // Once a row is enough: one separator too many moves all later cells, and each
                // would be reported again.
                stray = true;
                list_.addProblem(cell.line, false,
                                 c < columns_.size()
                                     ? "a cell under a column that the header row leaves "
                                       "without a name"
                                     : "the row has more cells than the header row has "
                                       "columns (a separator too many, or a quote missing?)");
            }
        }
        auto cell = [&](Column column) -> const Cell& {
            const Cell* c = cells[static_cast<std::size_t>(column)];
            return c == &empty ? fallback(record.line) : *c;
        };

        ++count_;
        // Equality, not "more than", so that only the first word over the limit is reported. The
        // rows after it are still read and checked.
        if (count_ == kWordCapacity + 1) {
            list_.addProblem(record.line, false,
                             "word " + std::to_string(count_) + ": a list holds at most " +
                                 std::to_string(kWordCapacity) + " words");
        }

        WordListWord word;
        word.line = record.line;
        WordEntry& e = word.entry;
        e.word = CellReader(list_, cell(Column::Word), "word").plain();
        if (!has(Column::Word)) {
            // noted in the header row
        } else if (e.word.empty()) {
            list_.addProblem(record.line, false, "the word is empty");
        } else if (e.word == kSentinelWord) {
            list_.addProblem(record.line, false,
                             "the word EOF cannot be taught: the lesson takes it for the end "
                             "of the list");
        } else if (const auto [it, fresh] = firstLines_.emplace(e.word, record.line); !fresh) {
            // emplace leaves the map as it was when the word is there already, so a third use
            // still names the first line. Words are compared exactly, in PC codes, so "Act" and
            // "ACT" differ. It is a warning because the list can still be taught.
            list_.addProblem(record.line, true,
                             "the word " + quoted(csvTrimmed(cell(Column::Word).text)) +
                                 " is given twice (first on line " + std::to_string(it->second) +
                                 ")");
        }
        e.root = CellReader(list_, cell(Column::Root), "root").plain();
        e.affix = CellReader(list_, cell(Column::Affix), "affix").plain();

        const Cell& kindCell = cell(Column::AffixKind);
        const std::optional<int> kind = affixKind(kindCell.text);
        // An empty cell is an error when the column exists; when the header lacks the column, that
        // was noted once there.
        if (!kind && has(Column::AffixKind)) {
            list_.addProblem(kindCell.line, false,
                             "affix kind " + quoted(csvTrimmed(kindCell.text)) +
                                 " is none of prefix, suffix and neither (or 1, 2, 0)");
        }
        // An unreadable kind is stored as neither, so the entry holds a valid number even then.
        // `kind` itself stays empty, and the tests below rely on the difference.
        e.affixKind = kind.value_or(AffixNeither);
        // Has to come before the "x" is filled in, or an empty part could no longer be told. It
        // asks for both columns, so that a missing one is not blamed on each row.
        if (kind && *kind != AffixNeither && has(Column::Root) && has(Column::Affix) &&
            (e.root.empty() || e.affix.empty())) {
            list_.addProblem(record.line, false,
                             std::string("a ") + std::string(kKindNames[*kind]) +
                                 " word needs both its root and its affix");
        }
        // A word without affix shows neither part; "x" is how the table writes their absence.
        if (e.root.empty()) {
            e.root = "x";
        }
        if (e.affix.empty()) {
            e.affix = "x";
        }

        // The part of speech is asked only of a word with an affix.
        const Cell& classCell = cell(Column::WordClass);
        // Only a word that is plainly "neither" may leave the class empty. With an unreadable kind
        // the comparison is false, so the class is still checked.
        if (has(Column::WordClass) &&
            !(kind == AffixNeither && csvTrimmed(classCell.text).empty())) {
            e.wordClass = classNumber(classCell, "word class");
        }
        const Cell& secondCell = cell(Column::SecondClass);
        // The second class is optional: an empty or absent cell leaves the entry's own default in
        // place.
        if (!csvTrimmed(secondCell.text).empty()) {
            e.altWordClass = classNumber(secondCell, "second class");
        }

        const Cell& hintCell = cell(Column::Hint);
        // The cell is passed untrimmed, as blanks in a hint are part of its layout.
        e.hint = CellReader(list_, hintCell, "hint").hint(word.hintLineStarts);

        readTitle(cell(Column::Title));
        // `e` refers into `word`, so the entry must be complete before this move.
        list_.words.push_back(std::move(word));
    }

    // Rows read so far, those with errors and those over the limit included.
    int count() const { return count_; }

private:
    bool has(Column column) const { return present_[static_cast<std::size_t>(column)]; }

    // A cell the row does not have (a short row, or a column the header lacks) reads as empty.
    const Cell& fallback(int line) {
        // Only the line is ever set; the text stays empty. The next row changes the line, so the
        // reference is for use within one row.
        missing_.line = line;
        return missing_;
    }

    // Returns 0, which is no class, after noting an error. An empty cell counts as an error too,
    // so the caller first decides whether empty is allowed.
    int classNumber(const Cell& cell, std::string_view column) {
        const std::optional<int> number = wordClass(cell.text);
        if (!number) {
            list_.addProblem(cell.line, false,
                             std::string(column) + " " + quoted(csvTrimmed(cell.text)) +
                                 " is none of verb, noun, adjective, adverb and preposition (or "
                                 "1 to 5)");
        }
        return number.value_or(0);
    }

    // The title may stand in any row, and the first one found wins. Until then list_.title holds
    // the file's name, which stays when there is none.
    void readTitle(const Cell& cell) {
        const std::string_view text = csvTrimmed(cell.text);
        if (text.empty()) {
            return;
        }
        // 0 means no title yet, as file lines start at 1. The same title repeated in each row
        // passes without a word; only a different one gives a warning.
        if (titleLine_ != 0) {
            if (text != list_.title) {
                list_.addProblem(cell.line, true,
                                 "a second title; the list's title is the first, from line " +
                                     std::to_string(titleLine_));
            }
            return;
        }
        titleLine_ = cell.line;
        // Converted only to note bad characters and to measure: a PC code is one byte a character,
        // so size() counts characters, while an é in UTF-8 would count as two.
        const std::string pc = CellReader(list_, cell, "title").plain();
        if (pc.size() > static_cast<std::size_t>(kMaxTitleCharacters)) {
            list_.addProblem(cell.line, false,
                             "the title has " + std::to_string(pc.size()) +
                                 " characters; it takes at most " +
                                 std::to_string(kMaxTitleCharacters) + " (one row of the screen)");
        }
        // Kept in UTF-8, unlike the texts of the entries, so writeWordList can put a title in the
        // file without converting it.
        list_.title = std::string(text);
    }

    WordList& list_;
    std::vector<std::optional<Column>> columns_;
    // A column the header lacks is noted once there, not again in every row.
    std::array<bool, kColumns.size()> present_{};
    // Each word in PC codes, with the line of the row that gave it first.
    std::map<std::string, int> firstLines_;
    Cell missing_;
    int count_ = 0;
    int titleLine_ = 0;
};

// The header row's columns, by position (none for a cell that names no known column); the
// header's problems noted.
std::vector<std::optional<Column>> readHeader(const Record& header, WordList& list) {
    // Gets one element for each header cell, named or not, so that an index here is also the index
    // of a cell in a row.
    std::vector<std::optional<Column>> columns;
    std::array<bool, kColumns.size()> seen{};
    for (const Cell& cell : header.cells) {
        const std::string key = csvHeaderKey(cell.text);
        std::optional<Column> found;
        for (const ColumnName& known : kColumns) {
            if (key == known.name) {
                found = known.column;
            }
        }
        if (key.empty()) {
            // A spreadsheet often saves empty columns after the last one used.
        } else if (!found) {
            list.addProblem(header.line, false,
                            "unknown column " + quoted(csvTrimmed(cell.text)) +
                                " (the columns are " + std::string(kColumnList) + ")");
        } else if (seen[static_cast<std::size_t>(*found)]) {
            list.addProblem(header.line, false, "the column " + quoted(key) + " is named twice");
            // The first of two equal names keeps the column. Without this reset, two cells of a
            // row would compete for one place in RowReader::read.
            found.reset();
        } else {
            seen[static_cast<std::size_t>(*found)] = true;
        }
        // Also done when no column was found; skipping it would move all later columns one place
        // to the left.
        columns.push_back(found);
    }
    for (const ColumnName& known : kColumns) {
        // The title is the one column that may be missing, since the file's name serves in its
        // place.
        if (known.column != Column::Title && !seen[static_cast<std::size_t>(known.column)]) {
            list.addProblem(header.line, false,
                            "the header row has no column " + quoted(known.name));
        }
    }
    return columns;
}

// The cast matters where char is signed: code 0x82 would be a negative number without it.
std::string utf8FromPc(std::string_view pc) {
    std::string text;
    for (const char c : pc) {
        appendUtf8(text, pcToUnicode(static_cast<std::uint8_t>(c)));
    }
    return text;
}

// A cell as RFC 4180 writes it: quoted where it holds a separator, a quote or a line break,
// and where blanks at its ends would be lost to a reader that trims.
std::string csvCell(std::string_view text) {
    // Semicolons and tabs are quoted too, though writeWordList separates with commas.
    const bool quote = text.find_first_of(",;\t\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) {
        return std::string(text);
    }
    std::string cell = "\"";
    for (const char c : text) {
        cell += c;
        // A quote inside the cell is doubled, as splitCsvRecords expects: say "hi" is written as
        // "say ""hi""".
        if (c == '"') {
            cell += '"';
        }
    }
    return cell + "\"";
}

}  // namespace

int WordList::errorCount() const {
    return static_cast<int>(std::count_if(problems.begin(), problems.end(),
                                          [](const WordListProblem& p) { return !p.warning; }));
}

// Each problem is either an error or a warning, so the warnings are what the errors leave.
int WordList::warningCount() const {
    return static_cast<int>(problems.size()) - errorCount();
}

void WordList::addProblem(int line, bool warning, std::string message) {
    const auto at =
        std::upper_bound(problems.begin(), problems.end(), line,
                         [](int l, const WordListProblem& problem) { return l < problem.line; });
    problems.insert(at, WordListProblem{line, warning, std::move(message)});
}

// Each early return leaves a list without words and with one error, for a file whose rows cannot
// be told apart. Past those points problems are gathered and reading goes on to the last row.
WordList readWordList(std::string_view bytes, std::string_view fileName) {
    WordList list;
    // Set before anything can fail, so that a list with problems has a title as well.
    list.title = nameOfFile(fileName);
    // Must come before the split: the mark would become part of the first header name, and "word"
    // would be reported as an unknown column.
    bytes = withoutByteOrderMark(bytes);
    if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        list.addProblem(1, false,
                        "the file is empty: a list is a header row naming the columns, then 1 "
                        "to 100 words");
        return list;
    }
    // Must come before the split too, since CellReader decodes the cells without checking that
    // they are valid UTF-8.
    if (const auto problem = csvTextProblem(bytes, "the list")) {
        list.addProblem(problem->line, false, problem->message);
        return list;
    }
    std::vector<Record> records;
    // The records read before the problem are dropped: after a quote that is never closed, for
    // instance, the cells cannot be relied on.
    if (const auto problem = splitCsvRecords(bytes, csvSeparator(bytes), records)) {
        list.addProblem(problem->line, false, problem->message);
        return list;
    }
    // Blank lines before the header row are no header.
    auto row = std::find_if_not(records.begin(), records.end(), isBlankCsvRecord);
    // Reached by a file such as ",,,", which is not empty but has only blank cells.
    if (row == records.end()) {
        list.addProblem(1, false,
                        "the file holds no text but separators: a list is a header row naming "
                        "the columns, then 1 to 100 words");
        return list;
    }
    const Record& header = *row;
    // readHeader runs first and notes the header's problems; its result tells the reader which
    // cell belongs to which column. `header` refers into `records`, which must not change while it
    // is in use.
    RowReader reader(list, readHeader(header, list));
    for (++row; row != records.end(); ++row) {
        // Blank rows between words or at the end are skipped and do not count towards the limit.
        if (!isBlankCsvRecord(*row)) {
            reader.read(*row);
        }
    }
    if (reader.count() == 0) {
        list.addProblem(header.line, false,
                        "the list has no words: it needs 1 to " + std::to_string(kWordCapacity));
    }
    return list;
}

// Lays the words out like the built-in data, seven items each and the sentinel: 3 words give 22
// items. It does not look at the list's problems, so the caller has to do that first.
std::vector<std::string> wordTableItems(const WordList& list) {
    std::vector<std::string> items;
    items.reserve(list.words.size() * 7 + 1);
    for (const WordListWord& word : list.words) {
        const WordEntry& e = word.entry;
        items.push_back(e.word);
        items.push_back(e.root);
        items.push_back(e.affix);
        items.push_back(std::to_string(e.affixKind));
        items.push_back(std::to_string(e.wordClass));
        items.push_back(std::to_string(e.altWordClass));
        items.push_back(e.hint);
    }
    // Ends the items even for an empty list. This is why readWordList refuses the same text as a
    // word.
    items.emplace_back(kSentinelWord);
    return items;
}

// Writes what readWordList can take back: the header row in the order of kColumns, then a row a
// word, each ended by CR LF. The entries are in PC codes and become UTF-8. The title goes in the
// first word's row only, so a table without words gives a header row and no title.
std::string writeWordList(const WordTable& table, std::string_view title) {
    std::string file;
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        file += std::string(c == 0 ? "" : ",") + std::string(kColumns[c].name);
    }
    file += "\r\n";
    // A number outside 1 to 5 gives an empty cell: the built-in table's second class 22 stands for
    // none and has no name.
    auto className = [](int number) {
        return number >= 1 && number <= 5 ? kClassNames[number] : std::string_view{};
    };
    // The table counts from 1. The limit is tested first, so a full table is not read past its
    // last word in search of the sentinel.
    for (int i = 1; i <= kWordCapacity && table[i].word != kSentinelWord; ++i) {
        const WordEntry& e = table[i];
        // A number outside 0 to 2 is written as it is, so that reading the file reports it instead
        // of losing it.
        const std::string kind = e.affixKind >= 0 && e.affixKind <= 2
                                     ? std::string(kKindNames[e.affixKind])
                                     : std::to_string(e.affixKind);
        // The order must be that of kColumns, which the header row above follows; nothing else
        // ties a cell to its name. A hint keeps its "#" signs, which are read back as the same
        // line ends.
        const std::array<std::string, 8> cells{
            utf8FromPc(e.word),
            utf8FromPc(e.root),
            utf8FromPc(e.affix),
            kind,
            std::string(className(e.wordClass)),
            std::string(className(e.altWordClass)),
            utf8FromPc(e.hint),
            i == 1 ? std::string(title) : std::string(),
        };
        for (std::size_t c = 0; c < cells.size(); ++c) {
            file += (c == 0 ? "" : ",") + csvCell(cells[c]);
        }
        file += "\r\n";
    }
    return file;
}

}  // namespace talmiro
