// Saving the scores: the saving screen and the summaries of line 1 it builds before the score
// file is written.
#pragma once

#include <string>

#include "records/save_record.h"
#include "records/score_record.h"

namespace talmiro {

class Console;
class FileOps;

// What a save keeps beside its score file, written right after the score file is stored.
struct SaveDetails {
    // Everything but the score file's name, its digest and the end, which the save fills in.
    SaveRecord record;
    // A teacher's list file, copied beside the results; empty for the built-in list.
    std::string listBytes;
    // Why the last record or list copy could not be kept; empty when it was. The score file is
    // the result and is stored whatever happens here.
    std::string problem;
};

enum class SaveOutcome {
    Written,       // the file was written and closed now: from here on the scores are saved
    AlreadySaved,  // nothing to do: the scores of this run were saved before
};

// The score file is stored in `folder` (see writeScoreFile).
// With `details`, the save record (and the list's copy) follows the score file.
SaveOutcome saveScores(const ScoreRecord& record, Console& console, FileOps& files,
                       const std::string& folder = kDefaultScoreFolder,
                       SaveDetails* details = nullptr);

// The two summary texts of line 1, built afresh from the roster.
void fillSummaries(const ScoreRecord& record);

// The ending from outside: builds the two summary texts as saving does, then writes the file.
void saveScoresOnExit(const ScoreRecord& record, Console& console, FileOps& files,
                      const std::string& folder = kDefaultScoreFolder,
                      SaveDetails* details = nullptr);

}  // namespace talmiro
