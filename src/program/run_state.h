// Everything that outlives a single phase of a run. Created empty at start-up and discarded
// whole at a restart.
#pragma once

#include <functional>
#include <string>

#include "data/result_log.h"
#include "data/roster.h"
#include "data/word_table.h"
#include "lessons/lesson.h"
#include "records/score_saving.h"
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

enum class HotkeyState { Off, Armed, Fired };

// The unwinding signal of a firing F10 hotkey; only the driver catches it.
struct HotkeyFired {};

struct RunState {
    HotkeyState hotkeyState = HotkeyState::Off;
    // Shown to the user as the 0 or 1 of the saved state; a flag in the code.
    bool scoresSaved = false;
    // Set when the login has been completed: from then on an ending from outside (the window
    // closed, a signal) saves the scores first. A login abandoned half-way has earned nothing.
    bool loginCompleted = false;
    WordTable wordTable;
    ClassDescriptions classDescriptions;
    StudentRoster roster;
    ResultLog resultLog;
    std::string rosterSummary;
    std::string overallScores;
    RandomSource random;
    // For tests that choose the ski game's layout: when set, it replaces the random source.
    std::function<double()> randomOverride;

    double nextRandom() { return randomOverride ? randomOverride() : random.nextRandom(); }

    Lesson lesson() { return {wordTable, classDescriptions, roster, resultLog}; }
    ScoreRecord scoreRecord() {
        return {roster, resultLog, rosterSummary, overallScores, scoresSaved};
    }
};

}  // namespace talmiro
