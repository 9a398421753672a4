/*
 * Turns the bytes of a roster file into entries or a list of problems, and compares two rosters.
 * readRosterFile checks the size and the text, splits it into records and hands the header row,
 * then the student rows, to a RosterReader, which writes into the RosterFileRead it was given. The
 * header has to come first, since rows find their cells through the columns it recorded. Problems
 * are gathered across rows, so that a teacher can mend several at once, and a single one empties
 * the entries; warnings do not. rosterChanges works on entries already read and matches them by
 * login name and section.
 */
#include "server/roster_file.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "console/pc_charset.h"
#include "console/utf8.h"
#include "data/csv_text.h"
#include "records/score_file_format.h"

namespace talmiro {

namespace {

// The login keeps the first 8 characters of what is typed; a longer name on the roster would
// give a score file under another name than the roster shows.
constexpr std::size_t kLoginNameLength = 8;
// The last message of sectionProblem spells these names out, so a change here needs one there too.
constexpr std::array<std::string_view, 6> kSections{"OPA", "OPB", "OPC", "OPD", "OPE", "OPF"};
constexpr std::size_t kMaxDisplayNameCharacters = 80;
constexpr std::size_t kMaxExternalIdCharacters = 64;
constexpr std::size_t kMinPinCharacters = 3;
constexpr std::size_t kMaxPinCharacters = 12;

enum class Column { DisplayName, LoginName, Section, ExternalId, Pin };

struct ColumnName {
    Column column;
    std::string_view name;
};

// These are compared with what csvHeaderKey makes of a header cell, so each must be written in
// that form. Two spellings of one column in the same file, such as "login" and "login name", count
// as the column named twice.
constexpr std::array<ColumnName, 8> kColumnNames{{
    {Column::DisplayName, "display name"},
    {Column::LoginName, "login name"},
    {Column::LoginName, "login"},
    {Column::Section, "section"},
    {Column::ExternalId, "external id"},
    {Column::ExternalId, "external identifier"},
    {Column::Pin, "pin"},
    {Column::DisplayName, "name"},
}};

constexpr std::string_view kColumnList =
    "display name, login name, section, and optionally external ID and PIN";

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// The characters of UTF-8 text (the file is known to be UTF-8).
std::vector<char32_t> characters(std::string_view text) {
    std::vector<char32_t> all;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = decodeUtf8(text.substr(i));
        all.push_back(step.character);
        // A step of length 0 still moves on by one byte, or the loop would never end.
        i += step.length > 0 ? step.length : 1;
    }
    return all;
}

// Looks at characters, not bytes: "É" is the bytes C3 89 in UTF-8, and 89 alone would pass for one
// of the control codes from 80 to 9F.
bool hasControl(std::string_view text) {
    for (const char32_t c : characters(text)) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            return true;
        }
    }
    return false;
}

// The line break keeps the two parts from running together; row refuses cells that hold one, so
// two different students of a file cannot get the same key.
std::string key(const RosterEntry& entry) {
    return entry.loginName + "\n" + entry.section;
}

std::string named(const RosterEntry& entry) {
    return entry.loginName + " (" + entry.section + ")";
}

// The score file's name as the login and section give it, which the class's folder holds.
std::string folderName(const RosterEntry& entry) {
    std::string pc;
    for (const char32_t c : characters(entry.loginName)) {
        // The "_" is only a fallback: row calls this after loginNameProblem has refused characters
        // without a PC code.
        pc += static_cast<char>(unicodeToPc(c).value_or('_'));
    }
    return diskFileName(scoreFileName(pc, entry.section));
}

// Checks the header and the rows and collects what they give in the caller's RosterFileRead, which
// must outlive the reader. Call header once, and row only when header returned true.
class RosterReader {
public:
    explicit RosterReader(RosterFileRead& read) : read_(read) {}

    // Returns whether the read has no problem so far. It goes through all cells before it answers,
    // so several wrong column names are reported together.
    bool header(const CsvRecord& record) {
        for (const CsvCell& cell : record.cells) {
            const std::string name = csvHeaderKey(cell.text);
            std::optional<Column> column;
            for (const ColumnName& known : kColumnNames) {
                if (name == known.name) {
                    column = known.column;
                }
            }
            // A header cell without a name is let through: its column has no meaning, and what
            // rows hold under it is not taken.
            if (!column && !name.empty()) {
                problem(cell.line, "unknown column " + quoted(csvTrimmed(cell.text)) +
                                       " (the columns are " + std::string(kColumnList) + ")");
            } else if (column && found_.count(*column)) {
                problem(cell.line, "the column " + quoted(csvTrimmed(cell.text)) +
                                       " is named twice in the header row");
                // The first column of that name keeps its place in found_.
                column.reset();
            }
            if (column) {
                // The size before the push is this cell's index. Each header cell adds an element
                // below, even an empty or refused one, so the indexes stay in step with the cells
                // of a row.
                found_[*column] = columns_.size();
            }
            columns_.push_back(column);
        }
        const std::pair<Column, std::string_view> required[] = {
            {Column::DisplayName, "display name"},
            {Column::LoginName, "login name"},
            {Column::Section, "section"}};
        for (const auto& [column, name] : required) {
            if (!found_.count(column)) {
                problem(record.line, "the header row has no column " + std::string(name) +
                                         " (the columns are " + std::string(kColumnList) + ")");
            }
        }
        return read_.ok();
    }

    void row(const CsvRecord& record) {
        // Blank cells beyond the header's columns are let pass, as a spreadsheet may end its rows
        // with spare separators. Only the first filled one is reported for a row.
        for (std::size_t c = columns_.size(); c < record.cells.size(); ++c) {
            if (!csvTrimmed(record.cells[c].text).empty()) {
                problem(record.cells[c].line,
                        "the row has more cells than the header row has columns (a separator "
                        "too many, or a quote missing?)");
                break;
            }
        }
        for (const CsvCell& cell : record.cells) {
            if (cell.text.find('\n') != std::string::npos) {
                problem(cell.line, "a cell holds a line break");
                return;
            }
        }
        RosterEntry entry;
        entry.displayName = cell(record, Column::DisplayName);
        entry.loginName = cell(record, Column::LoginName);
        entry.section = cell(record, Column::Section);
        entry.externalId = cell(record, Column::ExternalId);
        entry.pin = cell(record, Column::Pin);
        const int line = record.line;
        // Counted after the check for extra cells, so a row with only that problem still takes
        // part in the search for duplicates below; its entry is dropped with the others at the end
        // of readRosterFile.
        const std::size_t before = read_.problems.size();
        if (entry.displayName.empty()) {
            problem(line, "no display name: the page shows it for the student to pick");
        } else if (hasControl(entry.displayName)) {
            problem(line, "the display name holds a control character");
        } else if (characters(entry.displayName).size() > kMaxDisplayNameCharacters) {
            problem(line, "the display name is longer than " +
                              std::to_string(kMaxDisplayNameCharacters) + " characters");
        }
        if (const std::string why = loginNameProblem(entry.loginName); !why.empty()) {
            problem(line, why);
        }
        if (const std::string why = sectionProblem(entry.section); !why.empty()) {
            problem(line, why);
        }
        if (hasControl(entry.externalId) ||
            characters(entry.externalId).size() > kMaxExternalIdCharacters) {
            problem(line, "the external ID is longer than " +
                              std::to_string(kMaxExternalIdCharacters) +
                              " characters or holds a control character");
        }
        if (!entry.pin.empty()) {
            // The size is in bytes, which is enough here because the loop below admits only ASCII:
            // "12" fails by its length, "12-45" by its hyphen.
            bool plain =
                entry.pin.size() >= kMinPinCharacters && entry.pin.size() <= kMaxPinCharacters;
            for (const char c : entry.pin) {
                plain &= (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            }
            if (!plain) {
                problem(line, "a PIN is " + std::to_string(kMinPinCharacters) + " to " +
                                  std::to_string(kMaxPinCharacters) +
                                  " letters or digits (or left empty for none)");
            }
        }
        // A row with a problem is not noted in lines_ or files_, so a duplicate of it is reported
        // only once that row has been put right.
        if (read_.problems.size() != before) {
            return;
        }
        // emplace leaves an existing element alone, so a third copy of a student is also told the
        // line of the first.
        const auto [seen, fresh] = lines_.emplace(key(entry), line);
        if (!fresh) {
            problem(line, named(entry) + " is on line " + std::to_string(seen->second) +
                              " already: each login name is on the roster once per section");
            return;
        }
        const std::string file = folderName(entry);
        // The same login and section were ruled out above, so a match here is another student
        // whose name shortens to the same file: by the five letters the message speaks of, ANNABEL
        // and ANNABETH of one section can meet here. The entry is taken all the same.
        const auto [other, alone] = files_.emplace(file, line);
        if (!alone) {
            read_.warnings.push_back(
                {line, named(entry) + " and the student on line " + std::to_string(other->second) +
                           " share the score file " + file +
                           " in the class's folder (its name keeps 5 letters of the login): "
                           "the server keeps their results apart, but in the folder the later "
                           "file takes the earlier one's place, which is kept as a backup"});
        }
        // Has to be set before the move. The PIN itself stays in the entry, and rosterChanges
        // tells by it whether the file gives one.
        entry.hasPin = !entry.pin.empty();
        read_.entries.push_back(std::move(entry));
    }

    void problem(int line, std::string message) {
        read_.problems.push_back({line, std::move(message)});
    }

private:
    // A column the header does not name and a row that ends too soon both give an empty text. A
    // required cell is then reported as missing by the checks in row, and an optional one counts
    // as left empty.
    std::string cell(const CsvRecord& record, Column column) const {
        const auto found = found_.find(column);
        if (found == found_.end() || found->second >= record.cells.size()) {
            return "";
        }
        return std::string(csvTrimmed(record.cells[found->second].text));
    }

    RosterFileRead& read_;
    // One element for each header cell; the size tells row how many cells a row may fill.
    std::vector<std::optional<Column>> columns_;
    // The index of the cell that holds each named column.
    std::map<Column, std::size_t> found_;
    std::map<std::string, int> lines_;  // by login and section: the line it is on
    std::map<std::string, int> files_;  // by score file name: the first line that gives it
};

}  // namespace

// Gives the first reason it finds. The empty name is ruled out first because front and back below
// need at least one character, and the length is counted in characters: "JOSÉ" is 4, though 5
// bytes.
std::string loginNameProblem(const std::string& loginName) {
    if (loginName.empty()) {
        return "no login name";
    }
    const std::vector<char32_t> all = characters(loginName);
    if (all.size() > kLoginNameLength) {
        return "the login name " + quoted(loginName) + " is longer than " +
               std::to_string(kLoginNameLength) + " characters, which is all the login keeps";
    }
    if (all.front() == U' ' || all.back() == U' ') {
        return "the login name " + quoted(loginName) + " starts or ends with a blank";
    }
    std::string capitals;
    bool small = false;
    for (const char32_t c : all) {
        const std::optional<std::uint8_t> code = unicodeToPc(c);
        // The login ends a reply at a comma and reads a quote as the start of a quoted text.
        if (c == U',' || c == U'"') {
            // Both characters are ASCII, so the narrowing to one char loses nothing.
            return "the login name " + quoted(loginName) + " holds " + quoted(std::string(1, c)) +
                   ", which the login does not take";
        }
        // The character must come back from its PC code as itself; one that is merely mapped to a
        // similar code would make the login differ from the roster.
        if (!code || pcToUnicode(*code) != c || *code < 0x20 || *code == 0x7F) {
            std::string shown;
            appendUtf8(shown, c);
            return "the login name " + quoted(loginName) + " holds " + quoted(shown) +
                   ", which is not a character the lesson's screen has";
        }
        const std::uint8_t capital = pcCapital(*code);
        // The loop goes on after a small letter, so that the message can offer the whole name in
        // capitals ("anna" gives ANNA) and a character the screen lacks is reported in preference.
        small |= capital != *code;
        appendUtf8(capitals, pcToUnicode(capital));
    }
    if (small) {
        return "the login name " + quoted(loginName) +
               " has small letters: the lesson's logins are in capitals (" + capitals + ")";
    }
    return "";
}

std::string sectionProblem(const std::string& section) {
    for (const std::string_view known : kSections) {
        if (section == known) {
            return "";
        }
    }
    if (section.empty()) {
        return "no section";
    }
    // Serves only a better message: "opc" is refused too, but the teacher is told that it is
    // written OPC.
    std::string capitals = section;
    for (char& c : capitals) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    for (const std::string_view known : kSections) {
        if (capitals == known) {
            return "the section " + quoted(section) + " is written " + std::string(known) +
                   " in the lesson";
        }
    }
    return "the section " + quoted(section) + " is none of OPA, OPB, OPC, OPD, OPE and OPF";
}

RosterFileRead readRosterFile(std::string_view bytes) {
    RosterFileRead read;
    RosterReader reader(read);
    // Comes before any parsing, so an oversized file costs no more than this test. Exactly 262144
    // bytes, 256 KiB, still pass.
    if (bytes.size() > kMaxRosterFileBytes) {
        reader.problem(1, "the file is larger than " + std::to_string(kMaxRosterFileBytes / 1024) +
                              " KiB: that is no class's roster");
        return read;
    }
    // Done before the test for emptiness, so that a file of nothing but the mark counts as empty,
    // and before the split, so that the mark does not stick to the first column's name.
    bytes = withoutByteOrderMark(bytes);
    if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        reader.problem(1, "the file is empty: a roster is a header row naming the columns (" +
                              std::string(kColumnList) + "), then one row per student");
        return read;
    }
    if (const auto problem = csvTextProblem(bytes, "the roster")) {
        reader.problem(problem->line, problem->message);
        return read;
    }
    std::vector<CsvRecord> records;
    if (const auto problem = splitCsvRecords(bytes, csvSeparator(bytes), records)) {
        reader.problem(problem->line, problem->message);
        return read;
    }
    // Blank records above the header row are skipped; the first with any text has to be the
    // header.
    auto row = std::find_if_not(records.begin(), records.end(), isBlankCsvRecord);
    if (row == records.end() || !reader.header(*row)) {
        // A refused header has left its own problems. With none, the search reached the end: the
        // records hold only separators, as in a file of ";;;".
        if (read.ok()) {
            reader.problem(1, "the file holds no text but separators");
        }
        return read;
    }
    // Kept for the message after the loop, which has moved row to the end by then.
    const int headerLine = row->line;
    std::size_t students = 0;
    for (++row; row != records.end(); ++row) {
        if (isBlankCsvRecord(*row)) {
            continue;
        }
        // Blank rows do not count, but rows with problems do. Student 2001 is reported, and the
        // rows after it are not looked at.
        if (++students > kMaxRosterEntries) {
            reader.problem(row->line, "more than " + std::to_string(kMaxRosterEntries) +
                                          " students: that is no class's roster");
            break;
        }
        reader.row(*row);
    }
    if (students == 0 && read.ok()) {
        reader.problem(headerLine, "the header row is followed by no student");
    }
    // Drops the entries of the good rows too, so a caller that misses the problems cannot import
    // half a class. Problems and warnings stay for showing.
    if (!read.ok()) {
        read.entries.clear();
    }
    return read;
}

std::string rosterLines(const std::vector<RosterLine>& lines) {
    std::string text;
    for (const RosterLine& line : lines) {
        text += std::to_string(line.line) + ": " + line.message + "\n";
    }
    return text;
}

// Added and changed students come in the file's order, removed ones in the order of the current
// roster. Each student should be in imported once, as readRosterFile sees to; a repeated one would
// be counted again.
RosterChanges rosterChanges(const std::vector<RosterEntry>& current,
                            const std::vector<RosterEntry>& imported) {
    RosterChanges changes;
    std::map<std::string, const RosterEntry*> kept;
    for (const RosterEntry& entry : current) {
        // Points into current, which is not changed while the map is in use.
        kept.emplace(key(entry), &entry);
    }
    std::map<std::string, bool> stays;
    for (const RosterEntry& entry : imported) {
        const auto found = kept.find(key(entry));
        if (found == kept.end()) {
            changes.added.push_back(entry);
            continue;
        }
        // Marks the student as still on the roster, whether or not a field differs; the last loop
        // takes those without a mark as removed.
        stays[found->first] = true;
        const RosterEntry& before = *found->second;
        RosterChange change{before, entry, {}};
        if (before.displayName != entry.displayName) {
            change.fields.push_back("display name");
        }
        if (before.externalId != entry.externalId) {
            change.fields.push_back("external ID");
        }
        // The kept side is judged by its flag and the file's side by its text: a student with a
        // PIN and an empty cell in the file gives "PIN", while the same student with "4711" in the
        // file gives nothing.
        if (before.hasPin != !entry.pin.empty()) {
            change.fields.push_back("PIN");
        }
        if (change.fields.empty()) {
            ++changes.unchanged;
        } else {
            changes.changed.push_back(std::move(change));
        }
    }
    for (const RosterEntry& entry : current) {
        if (!stays.count(key(entry))) {
            changes.removed.push_back(entry);
        }
    }
    return changes;
}

}  // namespace talmiro
