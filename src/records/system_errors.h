// What a failed system call means to the program: the error code a failed save ends the run
// with, and the words that tell a user what went wrong. One table, so that the save, the check
// of the score folder, the report and the server all say the same thing for the same failure.
#pragma once

#include <string>

namespace talmiro {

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

// The error code for an errno value left by a failed write, sync, close or read.
int fileErrorCode(int errnoValue);
// The same for a call that makes a name in a folder (a create, a link, a rename): there a full
// file system or quota means a folder that takes no further entry, which is access denied.
int entryErrorCode(int errnoValue);

// The failure in a few lower-case words ("the disk is full"); the system's own words for a
// failure the table does not know.
std::string systemErrorWords(int errnoValue);

// The words for an error code when no errno value is known (a write that took nothing, a name
// that is not a file name).
std::string fileErrorWords(int code);

}  // namespace talmiro
