/*
 * Builds a CSV text in one growing string. Each cell method first calls separate, which writes a
 * comma unless the cell is the first of its row, and endRow closes the row and clears the flag for
 * the next.
 */
#include "report/csv_table.h"

namespace talmiro {

CsvTable::CsvTable() : content_("\xEF\xBB\xBF") {}

void CsvTable::separate() {
    if (rowStarted_) {
        content_ += ',';
    }
    rowStarted_ = true;
}

CsvTable& CsvTable::text(std::string_view cell) {
    separate();
    std::string value;
    if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' ||
                          cell[0] == '|' || cell[0] == '\t' || cell[0] == '\r')) {
        value = "'";
    }
    value += cell;
    // The apostrophe is already in place here, so the quotes enclose it too: =1,2 is written as
    // "'=1,2".
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        content_ += value;
        return *this;
    }
    content_ += '"';
    for (char c : value) {
        if (c == '"') {
            content_ += '"';
        }
        content_ += c;
    }
    content_ += '"';
    return *this;
}

CsvTable& CsvTable::number(long long value) {
    separate();
    content_ += std::to_string(value);
    return *this;
}

CsvTable& CsvTable::figure(std::string_view value) {
    separate();
    content_ += value;
    return *this;
}

void CsvTable::endRow() {
    content_ += "\r\n";
    rowStarted_ = false;
}

}  // namespace talmiro
