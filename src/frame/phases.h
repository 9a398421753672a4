// The phase operations the driver runs, in the order of the phase loop. Each runs its phase to
// the end and returns, unless HotkeyFired (or QuitRequested) passes through it.
#pragma once

#include "data/roster.h"
#include "data/word_table.h"
#include "frame/run_state.h"

namespace talmiro {

class Console;
class FileOps;

void runIntroduction(RunState& state, Console& console);
void runAffixDrill(RunState& state, Console& console);
void runReview(RunState& state, Console& console);
void runSkiGame(RunState& state, Console& console);
// Returns SkiGame after writing the score file, TeachersMenu when the scores were saved already.
Phase saveScores(RunState& state, Console& console, FileOps& files);
// Returns End, SkiGame, Restart or ScoreSaving.
Phase runTeachersMenu(RunState& state, Console& console);
// Writes the score file of the run without any console call (used by saving and by an ending
// from outside). Reports file-system failures through console.reportRunError.
void writeScoreFile(RunState& state, Console& console, FileOps& files);
// The ending from outside: builds the two summary texts as saving does, then writes the file.
void saveScoresOnExit(RunState& state, Console& console, FileOps& files);

}  // namespace talmiro
