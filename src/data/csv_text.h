// A spreadsheet's text file (CSV or tab-separated) as records of cells, shared by the files a
// teacher gives the program: the word list and the class's roster. The separator (comma,
// semicolon or tab) is the first of them in the header row. Cells are quoted as RFC 4180 has it
// (a quoted cell may hold line breaks and doubled quotes); a byte-order mark, CR LF and LF are
// all taken. Pure: bytes in, records or the problem out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talmiro {

// One cell of the file, as its bytes stand once unquoted; every line break inside it is "\n".
struct CsvCell {
    std::string text;
    int line = 0;  // of the file, from 1, where the cell starts
};

struct CsvRecord {
    int line = 0;
    std::vector<CsvCell> cells;
};

struct CsvProblem {
    int line = 0;
    std::string message;
};

// The bytes without a leading UTF-8 byte-order mark.
std::string_view withoutByteOrderMark(std::string_view bytes);

// Why the file is no UTF-8 text (a workbook, UTF-16, NUL bytes, a byte that is not UTF-8);
// `what` names the file in the advice ("the list", "the roster").
std::optional<CsvProblem> csvTextProblem(std::string_view bytes, std::string_view what);

// The first comma, semicolon or tab of the header row outside quotes; a comma when it has none.
char csvSeparator(std::string_view text);

// Splits the text into records of cells; a problem once the rest of the file has no reliable
// shape (a quote never closed, text after a closing quote).
std::optional<CsvProblem> splitCsvRecords(std::string_view text, char separator,
                                          std::vector<CsvRecord>& records);

// Without blanks at either end.
std::string_view csvTrimmed(std::string_view text);

// A header name as compared: trimmed, small letters, each run of blanks, "_" and "-" one blank
// ("Affix_Kind", "affix-kind" and "AFFIX  KIND" all name the same column).
std::string csvHeaderKey(std::string_view name);

// Every cell blank (spaces and line breaks only).
bool isBlankCsvRecord(const CsvRecord& record);

// The file line of byte `offset`.
int csvLineOf(std::string_view text, std::size_t offset);

}  // namespace talmiro
