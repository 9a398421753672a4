// The rules of a run in one place: which phase follows which, what F10 does, when the scores
// count as saved and what an ending from outside must still write. A pure function, so every
// rule can be checked on its own; the driver only carries out what it returns.
#pragma once

#include "program/run_state.h"

namespace talmiro {

// What has just happened in the running phase.
enum class RunEvent {
    Started,          // the start-up sequence has opened the console and armed F10
    Finished,         // the phase returned (phases without a result of their own)
    LoggedIn,         // the login has examined and accepted its replies
    ScoresWritten,    // score saving wrote the score file of this run
    AlreadySaved,     // score saving found the scores of this run saved before
    TeacherEnds,      // the teacher's menu: 1
    TeacherSkis,      // 2
    TeacherRestarts,  // 3
    TeacherSaves,     // 4
    HotkeyPressed,    // a recorded F10 press, seen at a poll point
    QuitFromOutside,  // the window was closed or a signal came
};

// What the run knows besides its phase.
struct RunFacts {
    SaveState saveState;
    HotkeyState hotkeyState;
    bool operator==(const RunFacts&) const = default;
};

struct NextStep {
    Phase phase;     // the phase to run next; End ends the run
    RunFacts facts;  // the facts from now on
    // Leave the running phase at once, wherever it stands (an F10 that fires).
    bool unwind = false;
    // Write the score file, without the saving screen, before the run ends.
    bool writeScoresFirst = false;
    bool operator==(const NextStep&) const = default;
};

NextStep nextStep(Phase phase, RunEvent event, RunFacts facts);

}  // namespace talmiro
