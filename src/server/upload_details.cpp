/*
 * Turns the details text into save record fields in two passes: readSaveDetails reads the word
 * lines and reports malformed text, then a loop here picks out the times and the ending. Both
 * passes fill locals, which are moved into the record only after the last check. The loop accepts
 * a time only if isRecordTime does, which tests the shape before the numbers.
 */
#include "server/upload_details.h"

#include <array>
#include <optional>

namespace talmiro {

namespace {

// The two digits at `at`, or nothing.
std::optional<int> twoDigits(std::string_view text, std::size_t at) {
    // Both positions are read unchecked, so the caller must know that at + 1 lies inside the text.
    const char high = text[at];
    const char low = text[at + 1];
    if (high < '0' || high > '9' || low < '0' || low > '9') {
        return std::nullopt;
    }
    return (high - '0') * 10 + (low - '0');
}

}  // namespace

bool isRecordTime(std::string_view text) {
    // 2026-12-25T09:15:02+01:00
    static constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:dd+dd:dd";
    if (text.size() != kForm.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kForm.size(); ++i) {
        const char c = text[i];
        // A 'd' in the form takes a digit and its '+' takes either sign; the other characters must
        // match exactly.
        const bool fits = kForm[i] == 'd'   ? c >= '0' && c <= '9'
                          : kForm[i] == '+' ? c == '+' || c == '-'
                                            : c == kForm[i];
        if (!fits) {
            return false;
        }
    }
    struct Range {
        std::size_t at;
        int lowest;
        int highest;
    };
    // Month, day, hour, minute, second (a leap second), the offset's hours and minutes.
    static constexpr std::array<Range, 7> kRanges = {
        {{5, 1, 12}, {8, 1, 31}, {11, 0, 23}, {14, 0, 59}, {17, 0, 60}, {20, 0, 23}, {23, 0, 59}}};
    for (const Range& range : kRanges) {
        // The shape check has already found digits at these places, so the optional holds a value.
        // In the example above, position 5 gives 12, the month.
        const int value = *twoDigits(text, range.at);
        if (value < range.lowest || value > range.highest) {
            return false;
        }
    }
    return true;
}

std::string readUploadDetails(std::string_view details, SaveRecord& record) {
    std::vector<WordDetail> words;
    std::string problem = readSaveDetails(details, words);
    if (!problem.empty()) {
        return problem;
    }
    // The word reader has taken every line as "key: value" and the text as UTF-8.
    std::string started, ended;
    std::optional<LessonEnding> ending;
    int lineNumber = 0;
    while (!details.empty()) {
        const std::size_t end = details.find('\n');
        std::string_view line = details.substr(0, end);
        details.remove_prefix(end == std::string_view::npos ? details.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // "key: value", or "key:" with nothing after it.
        const std::size_t colon = line.find(": ");
        // The first ": " splits the line, so the colons inside a time stay in the value: "started:
        // 2026-12-25T09:15:02+01:00" splits at 7 and its value begins at 9.
        const std::string_view key = colon != std::string_view::npos ? line.substr(0, colon)
                                     : line.ends_with(':') ? line.substr(0, line.size() - 1)
                                                           : line;
        const std::string_view value =
            colon == std::string_view::npos ? std::string_view() : line.substr(colon + 2);
        const std::string at = "line " + std::to_string(lineNumber) + ": ";
        if (key == "started" || key == "ended") {
            std::string& time = key == "started" ? started : ended;
            // Empty can stand for "not given yet" because isRecordTime refuses an empty value.
            if (!time.empty()) {
                return at + "\"" + std::string(key) + "\" is given twice";
            }
            if (!isRecordTime(value)) {
                return at + "\"" + std::string(key) + "\" is not a time such as " +
                       "2026-12-25T09:15:02+01:00";
            }
            time = value;
        } else if (key == "ending") {
            // The optional tells an ending already read as Unknown from none at all, so a second
            // one is still caught.
            if (ending) {
                return at + "\"ending\" is given twice";
            }
            // An ending a later version names is one not known, as in a record.
            ending = endingFromText(value).value_or(LessonEnding::Unknown);
        }
    }
    record.words = std::move(words);
    record.startedAt = std::move(started);
    record.endedAt = std::move(ended);
    record.ending = ending.value_or(LessonEnding::Unknown);
    return {};
}

}  // namespace talmiro
