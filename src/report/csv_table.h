// Comma-separated values as RFC 4180 has them: CR LF after every row, a cell quoted when it
// holds a comma, a quote or a line break, quotes inside doubled.
#pragma once

#include <string>
#include <string_view>

namespace talmiro {

class CsvTable {
public:
    // Starts with the byte-order mark, by which spreadsheets tell UTF-8 from their local
    // character set.
    CsvTable();

    // A text cell. A text that a spreadsheet would take for a formula (one that begins with
    // "=", "+", "-", "@", "|" (a pipe starts a link to another program in some spreadsheets), a tab
    // or a carriage return) gets a leading apostrophe, so it is shown
    // as the text it is: a login name can be anything a student typed.
    CsvTable& text(std::string_view cell);
    CsvTable& number(long long value);
    // A number already written out (such as "33.3"), as it is.
    CsvTable& figure(std::string_view value);
    void endRow();

    const std::string& content() const { return content_; }

private:
    void separate();

    std::string content_;
    bool rowStarted_ = false;
};

}  // namespace talmiro
