// Everything that outlives a single phase of a run. Created empty at start-up and discarded
// whole at a restart.
#pragma once

#include <functional>
#include <string>

#include "data/roster.h"
#include "data/word_table.h"
#include "lessons/result_log.h"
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
    int scoresSaved = 0;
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
};

}  // namespace talmiro
