// The program's top level: the start-up sequence, the title screen, the phase loop, the F10
// hotkey's meaning, restart and end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "program/next_step.h"
#include "program/run_state.h"
#include "records/score_record.h"

namespace talmiro {

class FileOps;

inline constexpr const char* kProgramTitle = "TALMIRO";
inline constexpr const char* kDefaultCreditLine = "A LESSON IN ENGLISH WORD BUILDING";

struct ProgramSettings {
    std::string creditLine = kDefaultCreditLine;
    std::string scoreFolder = kDefaultScoreFolder;
    // The items of a teacher's word list, as loadWordTable reads them; empty: the built-in list.
    std::vector<std::string> wordItems;
};

class Program {
public:
    // `files` defaults to the real file system.
    Program(Console& console, ProgramSettings settings = {}, FileOps* files = nullptr);

    // The process entry: start-up, title screen, phase loop. Returns the exit status: 0 after
    // the teacher's "RETURN TO DOS" or an ending from outside, kRunErrorExitStatus after a
    // run-time error line.
    int runProgram();

    void startProgram();
    void showTitleScreen();
    // The poll-point routine: takes a recorded F10 press and, where the rules of the run let it
    // fire, leaves the running phase by HotkeyFired.
    void pollHotkey();
    void restartProgram();
    void endProgram();
    // The display is gone for good (its backend can show nothing more and ends the process
    // next): the run ends as one ended from outside does, its scores written if they must be.
    // Throws ProgramExit when the score file cannot be written.
    void endWithoutDisplay() { endFromOutside(); }
    // Writes the score file when the run owes one (its student has logged in and it is not
    // written yet), without any console call: the ending from outside's save. A page that is
    // being closed calls it while the program sleeps in a wait.
    void saveOwedScores();

    RunState& state() { return *state_; }
    // Where the run stands with F10; the console keeps it with the key's capture.
    HotkeyState hotkeyState() const { return console_.hotkeyState(); }

    // Runs one phase and returns the next, catching nothing (for tests of single phases).
    Phase runPhase(Phase phase);

private:
    void endFromOutside();
    RunFacts facts() const;
    // Records the step's facts and returns its phase.
    Phase carryOut(const NextStep& step);
    // The phase that follows `event` in `phase`, its facts recorded.
    Phase after(Phase phase, RunEvent event);

    Console& console_;
    ProgramSettings settings_;
    FileOps* files_;
    std::unique_ptr<RunState> state_;
    // The phase that is running, for the rules of F10 and of an ending from outside.
    Phase phase_ = Phase::Title;
};

}  // namespace talmiro
