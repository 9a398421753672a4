/*
 * Turns a Screen into trimmed text and builds the expected text in the same form, so that the two
 * can be compared as plain strings.
 */
#include "support/screen_text.h"

#include <map>

namespace talmiro::testing {

namespace {

std::string withoutTrailingBlanks(std::string text) {
    // On an all-blank row the search returns npos, and npos + 1 wraps to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

std::string screenRow(const Screen& screen, int row) {
    return withoutTrailingBlanks(screen.rowText(row));
}

std::string screenRows(const Screen& screen, int first, int last) {
    std::string text;
    for (int row = first; row <= last; ++row) {
        text += screenRow(screen, row) + '\n';
    }
    return text;
}

std::string screenText(const Screen& screen) {
    return screenRows(screen, 1, kTextRows);
}

std::string screenShowing(const std::vector<std::pair<int, std::string>>& rows) {
    // If a row is listed twice, the map keeps the first entry.
    std::map<int, std::string> shown(rows.begin(), rows.end());
    std::string text;
    for (int row = 1; row <= kTextRows; ++row) {
        auto it = shown.find(row);
        text += (it == shown.end() ? "" : withoutTrailingBlanks(it->second)) + '\n';
    }
    return text;
}

}  // namespace talmiro::testing
