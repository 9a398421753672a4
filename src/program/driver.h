// The program's top level: the start-up sequence, the title screen, the phase loop, the F10
// hotkey's meaning, restart and end.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "program/next_step.h"
#include "program/run_state.h"
#include "records/save_record.h"
#include "records/score_record.h"
#include "teacher/score_saving.h"

namespace talmiro {

class FileOps;

inline constexpr const char* kDefaultCreditLine = "A LESSON IN ENGLISH WORD BUILDING";

struct ProgramSettings {
    std::string creditLine = kDefaultCreditLine;
    std::string scoreFolder = kDefaultScoreFolder;
    // The items of a teacher's word list, as loadWordTable reads them; empty: the built-in list.
    std::vector<std::string> wordItems;
    // That list's file as it was read, and its title: the list's identity in each save record,
    // and the copy kept beside the results.
    std::string wordListBytes;
    std::string wordListTitle;
    // Keep a save record (and the taught list's copy) beside every score file written.
    bool keepSaveRecords = false;
    // The display the lesson runs on, as the record names it: window, terminal, browser or
    // headless.
    std::string display = "headless";
    // How an ending from outside came about, as far as the display can tell.
    LessonEnding quitEnding = LessonEnding::Unknown;
    // Where the line about records that could not be kept goes at the end; standard error when
    // null.
    std::ostream* errorStream = nullptr;
    // Told each student's login name and section (UTF-8) once the login is done: the page tells
    // its class server, whose log then names the student.
    std::function<void(const std::string& login, const std::string& section)> loggedIn;
};

class Program {
public:
    // `files` defaults to the real file system.
    Program(Console& console, ProgramSettings settings = {}, FileOps* files = nullptr);

    // The process entry: start-up, title screen, phase loop. Returns the exit status: 0 after
    // the teacher's "RETURN TO DOS" or an ending from outside, exit_status::kRunError after a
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
    void endWithoutDisplay();
    // Writes the score file when the run owes one (its student has logged in and it is not
    // written yet), without any console call: the ending from outside's save. A page that is
    // being closed calls it while the program sleeps in a wait.
    void saveOwedScores();

    RunState& state() { return *state_; }
    // How the lesson has ended so far: Unknown while it runs.
    LessonEnding ending() const { return ending_; }
    // Where the run stands with F10; the console keeps it with the key's capture.
    HotkeyState hotkeyState() const { return console_.hotkeyState(); }

    // Runs one phase and returns the next, catching nothing (for tests of single phases).
    Phase runPhase(Phase phase);

private:
    int runPhases();
    void endFromOutside();
    void noteEnding(LessonEnding ending);
    // The details the next save keeps, or null when the run keeps none.
    SaveDetails* saveDetails();
    // Notes a record that the save just made could not keep.
    void noteDetailsKept();
    // The one line about records that could not be kept, once, when the program ends.
    void reportLostDetails();
    ListIdentity listIdentity() const;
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
    // How the lesson came to its save, for the record.
    LessonEnding ending_ = LessonEnding::Unknown;
    SaveDetails details_;
    // Saves whose record could not be kept, and the last reason.
    int lostDetails_ = 0;
    std::string lostDetailsProblem_;
    std::string lostDetailsFile_;
};

}  // namespace talmiro
