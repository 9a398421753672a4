// The score file's format, in one place: the names it is kept under (as shown on line 1, on
// disk, as a backup and while it is written), the zones of its lines, the texts of line 1, its
// size and the limits of its fields. The writer, the reader, the store, the report and the
// server all take the format from here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/platform.h"
#include "data/word_table.h"

namespace talmiro {

struct StudentRoster;

// Width of one zone of a score-file line.
constexpr int kZoneWidth = 14;

// The blanks written after a field that ended `column` characters into its line: up to the
// next zone boundary, a whole zone when the count already stands on one.
constexpr std::size_t paddingAfter(std::size_t column) {
    return kZoneWidth - column % kZoneWidth;
}

// Line 1, line 2 and one line per result-log entry, one entry per word the table can hold.
constexpr int kResultLogEntries = kWordCapacity;
constexpr int kScoreFileLines = 2 + kResultLogEntries;
// Line 2: two empty fields, each padded to its zone.
constexpr std::size_t kLine2Blanks = 2 * kZoneWidth;
constexpr std::string_view kLineEnd = "\r\n";

// The date (MM-DD-YYYY) and time (HH:MM:SS) fields of line 1.
constexpr std::size_t kDateLength = 10;
constexpr std::size_t kTimeLength = 8;

// The largest score file anything accepts. A lesson with a long entry for every word stays far
// below it; a file above it is not one, and an upload above it is refused unread.
constexpr std::size_t kMaxScoreFileSize = 16 * 1024;
// "at most 16 KiB", for messages about the limit.
std::string scoreFileSizeLimitText();

// The longest login name or section a student can give: the line input holds at most 255
// characters, and a reply stored by F10 during the login is kept as it was typed.
constexpr std::size_t kMaxLoginFieldLength = 255;

// Line 1's texts for one student: the roster summary's part (login name directly followed by
// the section) and the overall scores' part ("OVERALL SCORES FOR ", the name, ": " and the
// score as the console writes a number).
constexpr std::string_view kOverallScoresLead = "OVERALL SCORES FOR ";
constexpr std::string_view kOverallScoresColon = ": ";
std::string rosterSummaryPart(std::string_view loginName, std::string_view section);
std::string overallScoresPart(std::string_view loginName, long long score);

// Every score file's name ends in this.
constexpr std::string_view kScoreFileSuffix = ".KVL";
// True when `name` ends in ".KVL"; with `anyCase`, also in small letters (a copy through
// another system may have turned it so).
bool endsWithScoreFileSuffix(std::string_view name, bool anyCase);

// The name as it appears on line 1: "!", the last character of student 1's section, the first
// five characters of the login name, ".KVL"; letters as typed.
std::string scoreFileName(const StudentRoster& roster);
std::string scoreFileName(std::string_view loginName, std::string_view section);

// The name the file is created under: a..z turned to capitals, every character that would
// make the name a path or that no file name should hold ("/", NUL, codes 1..31 and 127)
// replaced by "_", and the PC characters from 128 on written as their Unicode characters in
// UTF-8, so that a desktop shows the letters as typed. The name always starts with "!", so it
// is never "." or "..".
std::string diskFileName(const std::string& shownName);

// MM-DD-YYYY.
std::string dateText(const LocalTime& time);
// HH:MM:SS, hundredths of 50 or more rounded up into the seconds and carried into the minutes
// and hours; hour 24 becomes 00 and the date is left alone.
std::string timeText(const LocalTime& time);

// An earlier version of NAME is kept as NAME.~N~, N from 1 (digits only, no leading zero, at
// most nine of them); a higher N is a later save.
std::string backupFileName(std::string_view name, long number);
struct BackupNameParts {
    std::string_view name;  // NAME, whatever it is
    long number = 0;        // N
};
std::optional<BackupNameParts> splitBackupName(std::string_view entry);
// N when `entry` is `name.~N~`, else 0.
long backupNumber(std::string_view entry, std::string_view name);

// While a save is written it is the hidden ".NAME.XXXXXX.tmp", X six of 0-9 and a-z, so that
// no reader of score files or backups takes it for one.
constexpr std::size_t kTemporaryTagLength = 6;
std::string temporaryFileName(std::string_view name, std::string_view tag);
bool isTemporaryOf(std::string_view entry, std::string_view name);

}  // namespace talmiro
