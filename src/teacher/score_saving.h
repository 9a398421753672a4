// Saving the scores: the saving screen, the summaries of line 1, and the score file itself.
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

enum class SaveOutcome {
    Written,       // the file was written and closed now: from here on the scores are saved
    AlreadySaved,  // nothing to do: the scores of this run were saved before
};

// The folder score files go to when none is chosen: the current one.
inline constexpr const char* kDefaultScoreFolder = ".";

// The score file is stored in `folder` (see storeScoreFile: the earlier file is kept as a
// numbered backup, and a save cut short leaves it as it was).
SaveOutcome saveScores(const ScoreRecord& record, Console& console, FileOps& files,
                       const std::string& folder = kDefaultScoreFolder);

// The whole content of the score file, its date and time taken from `now`.
std::string scoreFileContent(const ScoreRecord& record, const LocalTime& now);

// The two summary texts of line 1, built afresh from the roster.
void fillSummaries(const ScoreRecord& record);

// Writes the score file of the run without any console call (used by saving and by an ending
// from outside). Reports file-system failures through console.reportRunError.
void writeScoreFile(const ScoreRecord& record, Console& console, FileOps& files,
                    const std::string& folder = kDefaultScoreFolder);

// The ending from outside: builds the two summary texts as saving does, then writes the file.
void saveScoresOnExit(const ScoreRecord& record, Console& console, FileOps& files,
                      const std::string& folder = kDefaultScoreFolder);

}  // namespace talmiro
