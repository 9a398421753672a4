#include "program/driver.h"

#include "data/roster.h"
#include "data/word_table.h"
#include "lessons/drill.h"
#include "lessons/introduction.h"
#include "lessons/login.h"
#include "lessons/review.h"
#include "records/file_ops.h"
#include "ski/ski_game.h"
#include "teacher/score_saving.h"
#include "teacher/teachers_menu.h"

namespace talmiro {

namespace {

// The names stay on the screen for this long after the login.
constexpr long long kPauseAfterLogin = 5000;

RunEvent teachersEvent(TeachersChoice choice) {
    switch (choice) {
        case TeachersChoice::EndProgram:
            return RunEvent::TeacherEnds;
        case TeachersChoice::SkiAgain:
            return RunEvent::TeacherSkis;
        case TeachersChoice::Restart:
            return RunEvent::TeacherRestarts;
        case TeachersChoice::SaveScores:
            return RunEvent::TeacherSaves;
    }
    return RunEvent::TeacherEnds;
}

}  // namespace

Program::Program(Console& console, ProgramSettings settings, FileOps* files)
    : console_(console),
      settings_(std::move(settings)),
      files_(files ? files : &systemFileOps()),
      state_(std::make_unique<RunState>()) {}

void Program::startProgram() {
    state_ = std::make_unique<RunState>();
    console_.openConsole();
    console_.armHotkey();
    console_.setPollHook([this] { pollHotkey(); }, Console::PollHookRuns::WhenInputCame);
    (void)carryOut(nextStep(phase_, RunEvent::Started, facts()));
}

void Program::showTitleScreen() {
    console_.clearScreen();
    printLineAt(console_, 5, 4, kProgramTitle);
    printLineAt(console_, 9, 8, settings_.creditLine);
    printLineAt(console_, 17, 3, "PLEASE PRESS <T> TO START ...");
    // Every key but a capital T is taken and ignored. Between two polls the loop sleeps until
    // the next key arrives instead of spinning.
    while (true) {
        std::string key = console_.pollKey();
        if (key == "T") {
            break;
        }
        if (key.empty()) {
            console_.waitForKey();
        }
    }
    console_.clearScreen();
}

void Program::pollHotkey() {
    if (!console_.takeHotkey()) {
        return;
    }
    const NextStep step = nextStep(phase_, RunEvent::HotkeyPressed, facts());
    const Phase next = carryOut(step);
    if (step.unwind) {
        throw HotkeyFired{next};
    }
}

RunFacts Program::facts() const {
    return {state_->saveState, console_.hotkeyState()};
}

Phase Program::carryOut(const NextStep& step) {
    state_->saveState = step.facts.saveState;
    console_.setHotkeyState(step.facts.hotkeyState);
    return step.phase;
}

Phase Program::after(Phase phase, RunEvent event) {
    return carryOut(nextStep(phase, event, facts()));
}

void Program::restartProgram() {
    // No score file is ever open here: writing it makes no console call and holds no poll point.
    state_ = std::make_unique<RunState>();
    console_.setHotkeyState(HotkeyState::Off);
    // A press made before the restart never fires after it.
    (void)console_.takeHotkey();
    startProgram();
}

void Program::endProgram() {
    console_.closeConsole();
}

Phase Program::runPhase(Phase phase) {
    phase_ = phase;
    RunState& s = *state_;
    switch (phase) {
        case Phase::Title:
            showTitleScreen();
            return after(phase, RunEvent::Finished);
        case Phase::Login:
            loginStudents(s.roster, console_);
            (void)after(phase, RunEvent::LoggedIn);
            console_.pause(kPauseAfterLogin);
            console_.clearScreen();
            return after(phase, RunEvent::Finished);
        case Phase::Loading:
            if (settings_.wordItems.empty()) {
                loadWordTable(s.wordTable, s.classDescriptions);
            } else {
                const std::vector<std::string_view> items(settings_.wordItems.begin(),
                                                          settings_.wordItems.end());
                loadWordTable(s.wordTable, s.classDescriptions, items);
            }
            return after(phase, RunEvent::Finished);
        case Phase::Introduction:
            runIntroduction(console_);
            return after(phase, RunEvent::Finished);
        case Phase::Drill:
            runAffixDrill(s.lesson(), console_);
            return after(phase, RunEvent::Finished);
        case Phase::Review:
            runReview(s.wordTable, s.roster, console_);
            return after(phase, RunEvent::Finished);
        case Phase::SkiGame:
            runSkiGame(console_, [&s] { return s.nextRandom(); });
            return after(phase, RunEvent::Finished);
        case Phase::ScoreSaving:
            return after(phase, saveScores(s.scoreRecord(), console_, *files_,
                                           settings_.scoreFolder) == SaveOutcome::Written
                                    ? RunEvent::ScoresWritten
                                    : RunEvent::AlreadySaved);
        case Phase::TeachersMenu:
            return after(phase, teachersEvent(runTeachersMenu(console_)));
        case Phase::Restart:
            restartProgram();
            return after(phase, RunEvent::Finished);
        case Phase::End:
            break;
    }
    return Phase::End;
}

// The window was closed or a signal came.
void Program::endFromOutside() {
    const NextStep step = nextStep(phase_, RunEvent::QuitFromOutside, facts());
    if (step.writeScoresFirst) {
        saveScoresOnExit(state_->scoreRecord(), console_, *files_, settings_.scoreFolder);
    }
    (void)carryOut(step);
    console_.closeConsole();
}

void Program::saveOwedScores() {
    const NextStep step = nextStep(phase_, RunEvent::QuitFromOutside, facts());
    if (step.writeScoresFirst) {
        saveScoresOnExit(state_->scoreRecord(), console_, *files_);
        // Only the save is recorded: should the page come back after all (a browser may keep
        // a closed page for its back button), the run goes on as it was, its scores saved.
        state_->saveState = step.facts.saveState;
    }
}

int Program::runProgram() {
    try {
        startProgram();
        Phase phase = Phase::Title;
        while (phase != Phase::End) {
            try {
                phase = runPhase(phase);
            } catch (const HotkeyFired& fired) {
                phase = fired.next;
            }
        }
        endProgram();
        return 0;
    } catch (const QuitRequested&) {
        try {
            endFromOutside();
        } catch (const ProgramExit& exit) {
            return exit.exitStatus;
        }
        return 0;
    } catch (const ProgramExit& exit) {
        return exit.exitStatus;
    }
}

}  // namespace talmiro
