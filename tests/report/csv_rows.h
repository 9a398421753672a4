// A CSV file of the report read back cell by cell, as a spreadsheet would: RFC 4180 with the
// byte-order mark the report starts its files with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace talmiro::testing {

using CsvRows = std::vector<std::vector<std::string>>;

// RFC 4180 as the report writes it: the byte-order mark, CR LF, quoted cells.
inline CsvRows readCsv(std::string text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.erase(0, 3);
    }
    CsvRows rows(1);
    std::string cell;
    bool quoted = false;
    bool cellStarted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
            cellStarted = true;
        } else if (c == ',') {
            rows.back().push_back(std::exchange(cell, {}));
            cellStarted = true;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(std::exchange(cell, {}));
            rows.emplace_back();
            cellStarted = false;
            ++i;
        } else {
            cell += c;
            cellStarted = true;
        }
    }
    if (cellStarted) {
        rows.back().push_back(cell);
    }
    if (rows.back().empty()) {
        rows.pop_back();
    }
    return rows;
}

// The cell of column `heading` in the first row whose first cell is `first`.
inline std::string cellOf(const CsvRows& rows, const std::string& first,
                          const std::string& heading) {
    const auto& head = rows.at(0);
    const auto column = std::find(head.begin(), head.end(), heading);
    EXPECT_NE(column, head.end()) << heading;
    for (const auto& row : rows) {
        if (!row.empty() && row[0] == first && column != head.end()) {
            return row.at(static_cast<std::size_t>(column - head.begin()));
        }
    }
    ADD_FAILURE() << "no row " << first;
    return {};
}

}  // namespace talmiro::testing
