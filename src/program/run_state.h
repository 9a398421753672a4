// Everything that outlives a single phase of a run. Created empty at start-up and discarded
// whole at a restart. The F10 hotkey's state is not here: the console keeps it with the key's
// capture (see Hotkey), and the driver reads it there.
#pragma once

#include <functional>
#include <string>

#include "console/hotkey.h"
#include "data/result_log.h"
#include "data/roster.h"
#include "data/word_table.h"
#include "lessons/lesson.h"
#include "lessons/reply_log.h"
#include "records/score_record.h"
#include "ski/random_source.h"

namespace talmiro {

enum class Phase {
    Title,
    Login,
    Loading,
    Introduction,
    Drill,
    Review,
    SkiGame,
    ScoreSaving,
    TeachersMenu,
    Restart,
    End,
};

// The unwinding signal of a firing F10 hotkey; only the driver catches it and goes on with
// `next`.
struct HotkeyFired {
    Phase next = Phase::ScoreSaving;
};

// How far the run's results have come. Saved is the saved state 1 of the score file's run;
// the step before it tells an ending from outside whether there is anything to write.
enum class SaveState {
    NothingEarned,  // no login completed yet: a login abandoned half-way has earned nothing
    Unsaved,        // a student has logged in and the score file of this run is not written
    Saved,          // the score file of this run is written
};

struct RunState {
    SaveState saveState = SaveState::NothingEarned;
    WordTable wordTable;
    ClassDescriptions classDescriptions;
    StudentRoster roster;
    ResultLog resultLog;
    // The drill's replies as typed, and when the login was done (ISO 8601), for the record
    // kept beside each save.
    ReplyLog replies;
    std::string startedAt;
    std::string rosterSummary;
    std::string overallScores;
    RandomSource random;
    // For tests that choose the ski game's layout: when set, it replaces the random source.
    std::function<double()> randomOverride;

    bool scoresSaved() const { return saveState == SaveState::Saved; }

    double nextRandom() { return randomOverride ? randomOverride() : random.nextRandom(); }

    Lesson lesson() { return {wordTable, classDescriptions, roster, resultLog, &replies}; }
    ScoreRecord scoreRecord() {
        return {roster, resultLog, rosterSummary, overallScores, scoresSaved()};
    }
};

}  // namespace talmiro
