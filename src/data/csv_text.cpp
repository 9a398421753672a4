/*
 * Turns the bytes of a separated text file into records of cells, and words the reason when a file
 * cannot be read that way. A caller drops the byte-order mark, lets csvTextProblem look at the
 * bytes, picks the separator with csvSeparator and gives it to splitCsvRecords. The functions
 * share no state, and the string views they return point into the caller's bytes, which must
 * outlive them. Lines count from 1, and line ends are measured by lineEndAt, so that a cell's line
 * and a problem's line agree.
 */
#include "data/csv_text.h"

#include <algorithm>
#include <cstdio>

#include "console/utf8.h"

namespace talmiro {

namespace {

// It holds no line end, so line numbers are the same with and without it; byte offsets shift by
// three.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The length of the line end (CR LF, LF or a lone CR) at `i`, 0 where none starts.
std::size_t lineEndAt(std::string_view text, std::size_t i) {
    // `i` must be below text.size(), as the byte is read without a test; the callers check that
    // first.
    if (text[i] == '\n') {
        return 1;
    }
    if (text[i] == '\r') {
        // CR LF is one line end of two bytes, so "a\r\nb" has two lines and not three. The size
        // test stands first because a CR may be the last byte.
        return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    }
    return 0;
}

// Takes an unsigned char on purpose: a negative char would be widened with its sign and print
// eight digits. Byte 0xE9 gives "0xE9", four characters and the closing NUL.
std::string hexByte(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

}  // namespace

std::string_view withoutByteOrderMark(std::string_view bytes) {
    // substr stops at the end of a short text, so an empty or two-byte input just compares
    // unequal.
    if (bytes.substr(0, kBom.size()) == kBom) {
        bytes.remove_prefix(kBom.size());
    }
    return bytes;
}

int csvLineOf(std::string_view text, std::size_t offset) {
    int line = 1;
    for (std::size_t i = 0; i < offset && i < text.size();) {
        const std::size_t end = lineEndAt(text, i);
        if (end > 0) {
            ++line;
            i += end;
        } else {
            ++i;
        }
    }
    return line;
}

// Drops spaces only: tabs and line breaks stay. The result is a view into `text`, empty when there
// is nothing but spaces.
std::string_view csvTrimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    // A character other than a space was found above, so the search from the end finds one too and
    // the length is at least 1.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string csvHeaderKey(std::string_view name) {
    std::string key;
    bool gap = false;
    for (char c : csvTrimmed(name)) {
        // Changes only A to Z, whatever the locale; the bytes of longer UTF-8 characters pass
        // unchanged.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c == ' ' || c == '_' || c == '-') {
            // The gap is only remembered here and written before the next character, so a run
            // gives one blank and a gap at the end gives none.
            gap = true;
            continue;
        }
        // An empty key means the gap is at the start, where no blank belongs: "_word-" becomes
        // "word".
        if (gap && !key.empty()) {
            key += ' ';
        }
        gap = false;
        key += c;
    }
    return key;
}

char csvSeparator(std::string_view text) {
    bool inQuotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // A doubled quote flips this twice and so leaves it as it was.
            inQuotes = !inQuotes;
        } else if (!inQuotes && (c == '\n' || c == '\r')) {
            // A line break inside quotes belongs to a header cell, so only one outside them ends
            // the search.
            break;
        } else if (!inQuotes && (c == ',' || c == ';' || c == '\t')) {
            return c;
        }
    }
    return ',';
}

// The outer loop takes one record a pass, the inner one a cell, and `i` stands at the next unread
// byte throughout. With ";" the text a;"b""c" gives the cells a and b"c. Records are added to
// `records` without clearing it, and on a problem those finished before it stay there, so the
// caller must heed the result before using them.
std::optional<CsvProblem> splitCsvRecords(std::string_view text, char separator,
                                          std::vector<CsvRecord>& records) {
    std::size_t i = 0;
    int line = 1;
    const std::size_t n = text.size();
    while (i < n) {
        CsvRecord record;
        record.line = line;
        while (true) {
            CsvCell cell;
            cell.line = line;
            if (i < n && text[i] == '"') {
                // Kept because `line` has moved to the last line of the text by the time a missing
                // quote is noticed.
                const int opened = line;
                ++i;
                while (true) {
                    if (i >= n) {
                        return CsvProblem{opened,
                                          "a quoted cell starts here and is never closed (its "
                                          "closing \" is missing)"};
                    }
                    if (text[i] == '"') {
                        // Must be tested before a quote is taken as the closing one, or "b""c"
                        // would end after b.
                        if (i + 1 < n && text[i + 1] == '"') {
                            cell.text += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    // Each kind of line end is stored as one "\n", so later code has one form to
                    // look for. `line` moves on too, which keeps the line numbers right after a
                    // cell of several lines.
                    if (const std::size_t end = lineEndAt(text, i); end > 0) {
                        cell.text += '\n';
                        i += end;
                        ++line;
                        continue;
                    }
                    // Copies a whole run up to the next quote or line end; a separator inside
                    // quotes is plain text. The byte at `i` is none of the three sought, so the
                    // run is never empty and the loop moves on.
                    const std::size_t run = text.find_first_of("\"\r\n", i);
                    const std::size_t end = run == std::string_view::npos ? n : run;
                    cell.text.append(text.substr(i, end - i));
                    i = end;
                }
                // Only a separator, a line end or the end of the text may follow the closing
                // quote: "a"b is a problem, and so is a blank between the quote and the separator.
                if (i < n && text[i] != separator && lineEndAt(text, i) == 0) {
                    return CsvProblem{line,
                                      "text follows the closing quote of a cell (a quote inside "
                                      "a quoted cell is written twice: \"\")"};
                }
            } else {
                const std::size_t begin = i;
                // A quote counts only as the first byte of a cell; later in an unquoted cell it is
                // ordinary text, as in 5" disk.
                while (i < n && text[i] != separator && text[i] != '\n' && text[i] != '\r') {
                    ++i;
                }
                cell.text.assign(text.substr(begin, i - begin));
            }
            record.cells.push_back(std::move(cell));
            // A separator promises another cell, even at the end of the text: "a,b," has three
            // cells, the last of them empty.
            if (i < n && text[i] == separator) {
                ++i;
                continue;
            }
            break;
        }
        // Past the inner loop `i` is at a line end or at the end of the text. A line end that
        // closes the file therefore adds no record, while an empty line gives a record with one
        // empty cell.
        if (i < n) {
            i += lineEndAt(text, i);
            ++line;
        }
        records.push_back(std::move(record));
    }
    return std::nullopt;
}

// Goes from the particular to the general: a workbook or UTF-16 text would mostly fail the later
// tests as well, but with advice that fits it less. The first problem found is the only one
// returned.
std::optional<CsvProblem> csvTextProblem(std::string_view bytes, std::string_view what) {
    const std::string file(what);
    if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4)) {
        return CsvProblem{1,
                          "this is a spreadsheet workbook, not a text file: save the sheet as "
                          "CSV (UTF-8) or as tab-separated text"};
    }
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        return CsvProblem{1, "the file is UTF-16 text (\"Unicode text\"): save " + file +
                                 " with the encoding UTF-8"};
    }
    // Needs its own search, since the UTF-8 loop below would let a NUL through as a byte under
    // 0x80.
    if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
        return CsvProblem{csvLineOf(bytes, nul),
                          "the file holds NUL bytes, so it is not a text file: save " + file +
                              " as CSV (UTF-8) or as tab-separated text"};
    }
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        // Decoding starts at the first byte of a character, because each step skips a whole one;
        // the byte named in the message is thus where the bad sequence begins.
        const Utf8Step step = decodeUtf8(bytes.substr(i));
        if (step.status != Utf8Step::Status::Character) {
            return CsvProblem{csvLineOf(bytes, i),
                              "the file is not UTF-8 text (byte " +
                                  hexByte(static_cast<unsigned char>(bytes[i])) + "): save " +
                                  file + " with the encoding UTF-8"};
        }
        i += step.length;
    }
    return std::nullopt;
}

// A tab left inside a cell counts as text here. A record without cells would be blank, but
// splitCsvRecords gives each record at least one.
bool isBlankCsvRecord(const CsvRecord& record) {
    return std::all_of(record.cells.begin(), record.cells.end(), [](const CsvCell& cell) {
        return cell.text.find_first_not_of(" \n") == std::string::npos;
    });
}

}  // namespace talmiro
