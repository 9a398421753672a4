#include "records/score_file_reader.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>
#include <vector>

#include "data/result_log.h"

namespace talmiro {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool allBlanks(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// `digits` decimal digits at `text[at]`, or -1.
int digitsAt(std::string_view text, std::size_t at, std::size_t digits) {
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[at + i];
        if (!isDigit(c)) {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// MM-DD-YYYY then, one zone on, HH:MM:SS, each followed by its blanks; `at` is a zone boundary.
bool readDateAndTime(std::string_view line, std::size_t at, SavedAt& saved) {
    const std::size_t timeAt = at + kZoneWidth;
    if (timeAt + kZoneWidth > line.size()) {
        return false;
    }
    std::string_view date = line.substr(at, kDateLength);
    std::string_view time = line.substr(timeAt, kTimeLength);
    if (date[2] != '-' || date[5] != '-' || time[2] != ':' || time[5] != ':' ||
        !allBlanks(line.substr(at + kDateLength, kZoneWidth - kDateLength)) ||
        !allBlanks(line.substr(timeAt + kTimeLength, kZoneWidth - kTimeLength))) {
        return false;
    }
    saved.month = digitsAt(date, 0, 2);
    saved.day = digitsAt(date, 3, 2);
    saved.year = digitsAt(date, 6, 4);
    saved.hour = digitsAt(time, 0, 2);
    saved.minute = digitsAt(time, 3, 2);
    saved.second = digitsAt(time, 6, 2);
    return saved.month >= 1 && saved.month <= 12 && saved.year >= 0 && saved.day >= 1 &&
           saved.day <= daysInMonth(saved.year, saved.month) && saved.hour >= 0 &&
           saved.hour <= 23 && saved.minute >= 0 && saved.minute <= 59 && saved.second >= 0 &&
           saved.second <= 59;
}

// "OVERALL SCORES FOR ", the login name, ": " and the score as numberText writes it. The login
// may itself hold ": ", so the score is read from the end.
bool readOverallScores(std::string_view text, std::string_view& login, long long& score) {
    if (!text.starts_with(kOverallScoresLead)) {
        return false;
    }
    std::size_t digits = text.size();
    while (digits > 0 && isDigit(text[digits - 1])) {
        --digits;
    }
    if (digits == text.size() || digits < kOverallScoresLead.size() + 3 ||
        text.substr(digits - 3, 2) != kOverallScoresColon) {
        return false;
    }
    const char sign = text[digits - 1];
    if (sign != ' ' && sign != '-') {
        return false;
    }
    const std::string_view number = text.substr(digits);
    // numberText never writes a leading zero, except for zero itself.
    if (number.size() > 1 && number[0] == '0') {
        return false;
    }
    unsigned long long magnitude = 0;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), magnitude);
    if (error != std::errc() || end != number.data() + number.size()) {
        return false;
    }
    if (sign == '-') {
        if (magnitude == 0 || magnitude > 1ULL + static_cast<unsigned long long>(
                                                     std::numeric_limits<long long>::max())) {
            return false;
        }
        score = static_cast<long long>(0ULL - magnitude);
    } else {
        if (magnitude > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            return false;
        }
        score = static_cast<long long>(magnitude);
    }
    login = text.substr(kOverallScoresLead.size(), digits - 3 - kOverallScoresLead.size());
    return true;
}

// The student part of line 1 from the first zone after the time: the login name directly
// followed by the section, its blanks, then the overall score. The login comes from the score
// text; the section is what follows it, and the file name on line 1 has to agree with both.
bool readStudent(std::string_view line, std::size_t at, std::string_view nameOnLine1,
                 SavedResults& record) {
    if (line.size() == at + kZoneWidth && allBlanks(line.substr(at))) {
        // Saved before anyone logged in: an empty roster summary and no score text.
        record.hasStudent = false;
        return nameOnLine1 == scoreFileName("", "");
    }
    // The score text begins on a zone boundary after at least one padded zone.
    for (std::size_t scoresAt = at + kZoneWidth; scoresAt < line.size(); scoresAt += kZoneWidth) {
        std::string_view login;
        long long score = 0;
        if (!readOverallScores(line.substr(scoresAt), login, score)) {
            continue;
        }
        const std::string_view summary = line.substr(at, scoresAt - at);
        if (!summary.starts_with(login)) {
            continue;
        }
        // The summary field's own length decides its padding, so only lengths whose padding
        // ends exactly at the score text are possible.
        // Blanks at the end of a section cannot be told from padding: the fewest that still
        // fit the file name are taken.
        for (std::size_t length = login.size(); length < summary.size(); ++length) {
            const std::size_t column = at + length;
            if (column + paddingAfter(column) != scoresAt || !allBlanks(summary.substr(length))) {
                continue;
            }
            const std::string_view section = summary.substr(login.size(), length - login.size());
            if (scoreFileName(login, section) == nameOnLine1) {
                record.hasStudent = true;
                record.loginName = login;
                record.section = section;
                record.score = score;
                return true;
            }
        }
    }
    return false;
}

// Line 1: the file name, date, time, roster summary and overall score in 14-column zones. The
// file name ends in ".KVL"; everything after it up to the date is padding.
bool readHeader(std::string_view line, SavedResults& record) {
    for (std::size_t dateAt = kZoneWidth; dateAt + 3 * kZoneWidth <= line.size();
         dateAt += kZoneWidth) {
        std::string_view name = line.substr(0, dateAt);
        while (!name.empty() && name.back() == ' ') {
            name.remove_suffix(1);
        }
        if (!endsWithScoreFileSuffix(name, false) ||
            name.size() + paddingAfter(name.size()) != dateAt) {
            continue;
        }
        SavedResults candidate;
        if (!readDateAndTime(line, dateAt, candidate.savedAt) ||
            !readStudent(line, dateAt + 2 * kZoneWidth, name, candidate)) {
            continue;
        }
        candidate.nameOnLine1 = name;
        record = std::move(candidate);
        return true;
    }
    return false;
}

// Entry `index`: empty, or numberText of the index and "." followed by the wrong-answer
// markers, every first-question marker before any second-question one.
bool readEntry(std::string_view line, int index, WordResult& result) {
    result = {};
    if (line.empty()) {
        return true;
    }
    const std::string lead = resultLogLead(index);
    if (!line.starts_with(lead)) {
        return false;
    }
    line.remove_prefix(lead.size());
    result.reached = true;
    while (line.starts_with(kAffixWrongMarker)) {
        ++result.wrongFirst;
        line.remove_prefix(kAffixWrongMarker.size());
    }
    while (line.starts_with(kClassWrongMarker)) {
        ++result.wrongSecond;
        line.remove_prefix(kClassWrongMarker.size());
    }
    return line.empty();
}

std::string countText(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Why a record that has the writer's layout cannot come from a lesson; empty when it can. A
// login keeps at most a line input's worth of name and section. The score starts at 0 and
// each word reached gives at most two points (its two questions); each wrong answer takes one
// away and leaves a marker, except one whose marker F10 cut off (the score drops before the
// pause that precedes the marker).
std::string implausibility(const SavedResults& record) {
    const auto tooLong = [](std::string_view field, std::size_t length) {
        return "the " + std::string(field) + " is " + std::to_string(length) +
               " characters long; a login takes at most " + std::to_string(kMaxLoginFieldLength);
    };
    if (record.loginName.size() > kMaxLoginFieldLength) {
        return tooLong("login name", record.loginName.size());
    }
    if (record.section.size() > kMaxLoginFieldLength) {
        return tooLong("section", record.section.size());
    }
    if (!record.hasStudent) {
        return {};
    }
    long long reached = 0;
    for (const WordResult& word : record.words) {
        reached += word.reached;
    }
    const long long wrong = record.wrongFirstAnswers() + record.wrongSecondAnswers();
    const long long highest = 2 * reached;
    const long long lowest = -wrong - 1;
    if (record.score < lowest || record.score > highest) {
        return "the score " + std::to_string(record.score) + " cannot come from its results (" +
               countText(static_cast<std::size_t>(reached), "word", "words") + " reached, " +
               countText(static_cast<std::size_t>(wrong), "wrong answer", "wrong answers") +
               ": from " + std::to_string(lowest) + " to " + std::to_string(highest) + ")";
    }
    return {};
}

}  // namespace

int SavedResults::wrongFirstAnswers() const {
    int total = 0;
    for (const WordResult& word : words) {
        total += word.wrongFirst;
    }
    return total;
}

int SavedResults::wrongSecondAnswers() const {
    int total = 0;
    for (const WordResult& word : words) {
        total += word.wrongSecond;
    }
    return total;
}

ScoreFileReading ScoreFileReading::success(SavedResults record) {
    ScoreFileReading reading;
    reading.record_ = std::move(record);
    return reading;
}

ScoreFileReading ScoreFileReading::failure(std::string reason) {
    ScoreFileReading reading;
    reading.reason_ = std::move(reason);
    return reading;
}

ScoreFileReading parseScoreFile(std::string_view bytes) {
    using Reading = ScoreFileReading;
    if (bytes.empty()) {
        return Reading::failure("empty file");
    }
    if (bytes.size() > kMaxScoreFileSize) {
        return Reading::failure("too large for a score file (" + scoreFileSizeLimitText() + ")");
    }
    // A key without a character puts a NUL into a typed name, so line 1 may hold one; nothing
    // the writer puts on the other lines does.
    const std::size_t firstLineEnd = bytes.find(kLineEnd);
    if (bytes.find('\0', firstLineEnd == std::string_view::npos ? 0 : firstLineEnd) !=
        std::string_view::npos) {
        return Reading::failure("binary data, not a score file");
    }
    if (bytes[0] != '!') {
        return Reading::failure("not a score file: it does not begin with \"!\"");
    }

    std::vector<std::string_view> lines;
    std::size_t bareLineFeeds = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find(kLineEnd, start);
        std::string_view line = bytes.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        bareLineFeeds += static_cast<std::size_t>(std::count(line.begin(), line.end(), '\n'));
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        start = end + kLineEnd.size();
    }
    if (bareLineFeeds > 0) {
        return Reading::failure(bytes.find(kLineEnd) == std::string_view::npos
                                    ? "lines end in LF instead of CR LF"
                                    : "some lines end in LF instead of CR LF");
    }
    if (!bytes.ends_with(kLineEnd)) {
        return Reading::failure("cut short: line " + std::to_string(lines.size()) +
                                " has no line end");
    }
    if (lines.size() != static_cast<std::size_t>(kScoreFileLines)) {
        return Reading::failure(countText(lines.size(), "line", "lines") + " instead of " +
                                std::to_string(kScoreFileLines) +
                                (lines.size() < kScoreFileLines ? " (cut short)" : ""));
    }

    SavedResults record;
    if (!readHeader(lines[0], record)) {
        return Reading::failure(
            "line 1 is not a score-file header (file name, date, time, student, score)");
    }
    if (lines[1] != std::string(kLine2Blanks, ' ')) {
        return Reading::failure("line 2 is not 28 blanks");
    }
    for (int index = 1; index <= kResultLogEntries; ++index) {
        if (!readEntry(lines[static_cast<std::size_t>(index) + 1], index, record.words[index])) {
            return Reading::failure("line " + std::to_string(index + 2) +
                                    " is not the result of word " + std::to_string(index));
        }
    }
    if (std::string problem = implausibility(record); !problem.empty()) {
        return Reading::failure(std::move(problem));
    }
    return Reading::success(std::move(record));
}

}  // namespace talmiro
