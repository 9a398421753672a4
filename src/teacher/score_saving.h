// Saving the scores: the saving screen and the summaries of line 1 it builds before the score
// file is written.
#pragma once

#include <string>

#include "records/score_record.h"

namespace talmiro {

class Console;
class FileOps;

enum class SaveOutcome {
    Written,       // the file was written and closed now: from here on the scores are saved
    AlreadySaved,  // nothing to do: the scores of this run were saved before
};

// The score file is stored in `folder` (see writeScoreFile).
SaveOutcome saveScores(const ScoreRecord& record, Console& console, FileOps& files,
                       const std::string& folder = kDefaultScoreFolder);

// The two summary texts of line 1, built afresh from the roster.
void fillSummaries(const ScoreRecord& record);

// The ending from outside: builds the two summary texts as saving does, then writes the file.
void saveScoresOnExit(const ScoreRecord& record, Console& console, FileOps& files,
                      const std::string& folder = kDefaultScoreFolder);

}  // namespace talmiro
