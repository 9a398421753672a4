// What a score file is written from: the roster, the result log and the two summary texts of
// line 1, and the writer that turns them into the file.
#pragma once

#include <string>

#include "console/platform.h"
#include "data/result_log.h"
#include "data/roster.h"

namespace talmiro {

class Console;
class FileOps;

// What a save reads and the two summaries it builds. A view: the run owns the parts.
struct ScoreRecord {
    const StudentRoster& roster;
    const ResultLog& resultLog;
    std::string& rosterSummary;
    std::string& overallScores;
    // The score file of this run was written before (the saved state 1).
    bool scoresSaved;
};

// The folder score files go to when none is chosen: the current one.
inline constexpr const char* kDefaultScoreFolder = ".";

// The whole content of the score file, its date and time taken from `now`.
std::string scoreFileContent(const ScoreRecord& record, const LocalTime& now);

// What a stored score file was: its name on disk, its bytes and the moment they give.
struct StoredScoreFile {
    std::string name;
    std::string content;
    LocalTime savedAt;
};

// Writes the score file of the run without any console call (used by saving and by an ending
// from outside), stored in `folder` (see storeScoreFile: the earlier file is kept as a numbered
// backup, and a save cut short leaves it as it was). Reports file-system failures through
// console.reportRunError, so it returns only once the file is stored.
StoredScoreFile writeScoreFile(const ScoreRecord& record, Console& console, FileOps& files,
                               const std::string& folder = kDefaultScoreFolder);

}  // namespace talmiro
