#include "records/score_file_format.h"

#include <cstdio>

#include "console/console.h"
#include "console/pc_charset.h"
#include "console/utf8.h"
#include "data/roster.h"

namespace talmiro {

namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string scoreFileSizeLimitText() {
    return "at most " + std::to_string(kMaxScoreFileSize / 1024) + " KiB";
}

// No separator goes between the two, so the reader can split them only with the login name found
// in overallScoresPart's text.
std::string rosterSummaryPart(std::string_view loginName, std::string_view section) {
    return std::string(loginName) + std::string(section);
}

std::string overallScoresPart(std::string_view loginName, long long score) {
    return std::string(kOverallScoresLead) + std::string(loginName) +
           std::string(kOverallScoresColon) + numberText(score);
}

bool endsWithScoreFileSuffix(std::string_view name, bool anyCase) {
    if (name.size() < kScoreFileSuffix.size()) {
        return false;
    }
    const std::string_view end = name.substr(name.size() - kScoreFileSuffix.size());
    if (!anyCase) {
        return end == kScoreFileSuffix;
    }
    for (std::size_t i = 0; i < end.size(); ++i) {
        if (upper(end[i]) != kScoreFileSuffix[i]) {
            return false;
        }
    }
    return true;
}

std::string scoreFileName(const StudentRoster& roster) {
    const Student& first = roster.students[1];
    return scoreFileName(first.loginName, first.section);
}

std::string scoreFileName(std::string_view loginName, std::string_view section) {
    std::string name = "!";
    if (!section.empty()) {
        name += section.back();
    }
    // A shorter login name is taken whole. "Miller" in section "3B" gives "!BMille.KVL", and two
    // empty fields give "!.KVL".
    name += loginName.substr(0, 5);
    name += kScoreFileSuffix;
    return name;
}

std::string diskFileName(const std::string& shownName) {
    std::string name;
    for (char c : shownName) {
        // Where char is signed, codes from 128 on are negative and would pass the test for codes
        // below 32.
        const auto code = static_cast<unsigned char>(c);
        if (c >= 'a' && c <= 'z') {
            name += upper(c);
        } else if (c == '/' || code < 32 || code == 127) {
            name += '_';
        } else {
            appendUtf8(name, pcToUnicode(code));
        }
    }
    return name;
}

std::string dateText(const LocalTime& time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", time.month, time.day, time.year);
    return text;
}

std::string timeText(const LocalTime& time) {
    // Counting in seconds of the day carries the rounding through minutes and hours: 23:59:59 with
    // 50 hundredths becomes 86400, which the remainder turns into 00:00:00.
    int seconds = time.hour * 3600 + time.minute * 60 + time.second;
    if (time.hundredths >= 50) {
        ++seconds;
    }
    seconds %= 24 * 3600;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

std::string backupFileName(std::string_view name, long number) {
    return std::string(name) + ".~" + std::to_string(number) + "~";
}

std::optional<BackupNameParts> splitBackupName(std::string_view entry) {
    if (entry.size() < 4 || !entry.ends_with('~')) {
        return std::nullopt;
    }
    // The last ".~" counts, so "A.~1~.~2~" splits into "A.~1~" and 2. When the entry itself ends
    // in ".~", the digits come out empty and are refused below.
    const std::size_t open = entry.rfind(".~", entry.size() - 2);
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view digits = entry.substr(open + 2, entry.size() - open - 3);
    // Nine digits fit even a 32-bit long. Refusing a leading zero gives each number one spelling
    // and keeps 0 free as backupNumber's "no match".
    if (digits.empty() || digits.size() > 9 || digits[0] == '0') {
        return std::nullopt;
    }
    long number = 0;
    for (char c : digits) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        number = number * 10 + (c - '0');
    }
    return BackupNameParts{entry.substr(0, open), number};
}

long backupNumber(std::string_view entry, std::string_view name) {
    const std::optional<BackupNameParts> parts = splitBackupName(entry);
    return parts && parts->name == name ? parts->number : 0;
}

std::string temporaryFileName(std::string_view name, std::string_view tag) {
    // Appended piece by piece: GCC 12 takes `"." + std::string&&` for an overlapping copy
    // (-Wrestrict) in an optimised build.
    std::string entry(".");
    entry += name;
    entry += '.';
    entry += tag;
    entry += ".tmp";
    return entry;
}

bool isTemporaryOf(std::string_view entry, std::string_view name) {
    const std::size_t nameAt = 1;
    const std::size_t tagAt = nameAt + name.size() + 1;
    constexpr std::string_view kEnd = ".tmp";
    // The length is tested first because it keeps the later substr and index in range: for
    // "!A.KVL", tagAt is 8 and the entry must have 18 characters.
    return entry.size() == tagAt + kTemporaryTagLength + kEnd.size() && entry.starts_with('.') &&
           entry.substr(nameAt, name.size()) == name && entry[tagAt - 1] == '.' &&
           entry.ends_with(kEnd);
}

}  // namespace talmiro
