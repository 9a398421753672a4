#include "program/driver.h"

#include "data/roster.h"
#include "data/word_table.h"
#include "lessons/drill.h"
#include "lessons/introduction.h"
#include "lessons/review.h"
#include "records/file_ops.h"
#include "records/score_saving.h"
#include "records/teachers_menu.h"
#include "ski/ski_game.h"

namespace talmiro {

Program::Program(Console& console, ProgramSettings settings, FileOps* files)
    : console_(console),
      settings_(std::move(settings)),
      files_(files ? files : &systemFileOps()),
      state_(std::make_unique<RunState>()) {}

void Program::startProgram() {
    state_ = std::make_unique<RunState>();
    state_->scoresSaved = false;
    console_.openConsole();
    console_.armHotkey();
    console_.setPollHook([this] { pollHotkey(); });
    state_->hotkeyState = HotkeyState::Armed;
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
    if (state_->hotkeyState == HotkeyState::Armed && console_.takeHotkey()) {
        state_->hotkeyState = HotkeyState::Fired;
        throw HotkeyFired{};
    }
}

void Program::restartProgram() {
    // No score file is ever open here: writing it makes no console call and holds no poll point.
    state_ = std::make_unique<RunState>();
    (void)console_.takeHotkey();
    startProgram();
}

void Program::endProgram() {
    console_.closeConsole();
}

Phase Program::runPhase(Phase phase) {
    RunState& s = *state_;
    switch (phase) {
        case Phase::Title:
            showTitleScreen();
            return Phase::Login;
        case Phase::Login:
            loginStudents(s.roster, console_);
            s.loginCompleted = true;
            console_.pause(5000);
            console_.clearScreen();
            return Phase::Loading;
        case Phase::Loading:
            loadWordTable(s.wordTable, s.classDescriptions);
            return Phase::Introduction;
        case Phase::Introduction:
            runIntroduction(console_);
            return Phase::Drill;
        case Phase::Drill:
            runAffixDrill(s.lesson(), console_);
            return Phase::Review;
        case Phase::Review:
            runReview(s.wordTable, s.roster, console_);
            return Phase::SkiGame;
        case Phase::SkiGame:
            runSkiGame(console_, [&s] { return s.nextRandom(); });
            return Phase::ScoreSaving;
        case Phase::ScoreSaving:
            return saveScores(s.scoreRecord(), console_, *files_) == SaveOutcome::Written
                       ? Phase::SkiGame
                       : Phase::TeachersMenu;
        case Phase::TeachersMenu:
            switch (runTeachersMenu(console_)) {
                case TeachersChoice::EndProgram:
                    return Phase::End;
                case TeachersChoice::SkiAgain:
                    return Phase::SkiGame;
                case TeachersChoice::Restart:
                    return Phase::Restart;
                case TeachersChoice::SaveScores:
                    return Phase::ScoreSaving;
            }
            return Phase::End;
        case Phase::Restart:
            restartProgram();
            return Phase::Title;
        case Phase::End:
            return Phase::End;
    }
    return Phase::End;
}

// The window was closed or a signal came: no result may be lost, so a run whose student has
// logged in and whose score file is not written yet writes it first.
void Program::endFromOutside() {
    RunState& s = *state_;
    if (s.loginCompleted && !s.scoresSaved) {
        saveScoresOnExit(s.scoreRecord(), console_, *files_);
        s.scoresSaved = true;
    }
    console_.closeConsole();
}

int Program::runProgram() {
    try {
        startProgram();
        Phase phase = Phase::Title;
        while (phase != Phase::End) {
            try {
                phase = runPhase(phase);
            } catch (const HotkeyFired&) {
                phase = Phase::ScoreSaving;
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
