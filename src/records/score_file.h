// The score file: its name, the date and time texts of its first line, the table that turns a
// file-system failure into the program's error code, and the writer that joins fields into
// 14-column zones.
#pragma once

#include <string>
#include <string_view>

#include "console/platform.h"

namespace talmiro {

struct StudentRoster;

// Width of one zone of a score-file line.
constexpr int kZoneWidth = 14;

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

// Error codes of a failed score file.
namespace file_error {
constexpr int General = 51;
constexpr int DeviceFailure = 57;
constexpr int DiskFull = 61;
constexpr int TooManyFiles = 67;
constexpr int WriteProtected = 70;
constexpr int NotReady = 71;
constexpr int MediaError = 72;
constexpr int AccessDenied = 75;
constexpr int PathNotFound = 76;
}  // namespace file_error

// The error code for an errno value left by a failed write, sync or close.
int fileErrorCode(int errnoValue);
// The same for a call that makes a name in a folder (a create, a link, a rename): there a full
// file system or quota means a folder that takes no further entry, which is access denied.
int entryErrorCode(int errnoValue);

}  // namespace talmiro
