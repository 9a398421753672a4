#include "program/driver.h"

#include <cstdint>
#include <cstdio>

#include "console/pc_charset.h"
#include "console/utf8.h"
#include "data/roster.h"
#include "data/word_list_file.h"
#include "data/word_table.h"
#include "lessons/drill.h"
#include "lessons/introduction.h"
#include "lessons/login.h"
#include "lessons/review.h"
#include "records/file_ops.h"
#include "records/save_record_store.h"
#include "ski/ski_game.h"
#include "teacher/score_saving.h"
#include "teacher/teachers_menu.h"

namespace talmiro {

namespace {

// The names stay on the screen for this long after the login.
constexpr long long kPauseAfterLogin = 5000;

// The login's PC codes as UTF-8, for what goes outside the lesson's screen.
std::string pcToUtf8(const std::string& pc) {
    std::string text;
    for (const char c : pc) {
        appendUtf8(text, pcToUnicode(static_cast<std::uint8_t>(c)));
    }
    return text;
}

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

// The phases of the lesson itself, from the login to the ski game: an F10 in one of them ends
// the lesson early.
bool inLesson(Phase phase) {
    return phase == Phase::Login || phase == Phase::Loading || phase == Phase::Introduction ||
           phase == Phase::Drill || phase == Phase::Review || phase == Phase::SkiGame;
}

// The built-in list's identity is that of its export, so a teacher's unchanged copy of it is
// recognised as the same list.
const ListIdentity& builtInList() {
    static const ListIdentity identity = [] {
        WordTable table;
        ClassDescriptions descriptions;
        loadWordTable(table, descriptions);
        return ListIdentity{sha256Digest(writeWordList(table, "")), std::string(kBuiltInListTitle),
                            true};
    }();
    return identity;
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
    if (step.unwind && next == Phase::ScoreSaving && inLesson(phase_)) {
        noteEnding(LessonEnding::Hotkey);
    }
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
    ending_ = LessonEnding::Unknown;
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
            s.startedAt = isoLocalTime(console_.platform().localTime());
            if (settings_.loggedIn) {
                for (int i = 1; i <= s.roster.studentCount; ++i) {
                    settings_.loggedIn(pcToUtf8(s.roster.students[i].loginName),
                                       pcToUtf8(s.roster.students[i].section));
                }
            }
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
            if (const Phase next = after(phase, RunEvent::Finished); next != Phase::ScoreSaving) {
                return next;
            }
            noteEnding(LessonEnding::Finished);
            return Phase::ScoreSaving;
        case Phase::ScoreSaving: {
            const SaveOutcome outcome = saveScores(s.scoreRecord(), console_, *files_,
                                                   settings_.scoreFolder, saveDetails());
            noteDetailsKept();
            return after(phase, outcome == SaveOutcome::Written ? RunEvent::ScoresWritten
                                                                : RunEvent::AlreadySaved);
        }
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
        noteEnding(settings_.quitEnding);
        saveScoresOnExit(state_->scoreRecord(), console_, *files_, settings_.scoreFolder,
                         saveDetails());
        noteDetailsKept();
    }
    (void)carryOut(step);
    console_.closeConsole();
}

void Program::saveOwedScores() {
    const NextStep step = nextStep(phase_, RunEvent::QuitFromOutside, facts());
    if (step.writeScoresFirst) {
        noteEnding(settings_.quitEnding);
        saveScoresOnExit(state_->scoreRecord(), console_, *files_, kDefaultScoreFolder,
                         saveDetails());
        noteDetailsKept();
        // Only the save is recorded: should the page come back after all (a browser may keep
        // a closed page for its back button), the run goes on as it was, its scores saved.
        state_->saveState = step.facts.saveState;
    }
}

int Program::runProgram() {
    const int status = runPhases();
    reportLostDetails();
    return status;
}

int Program::runPhases() {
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
        return exit_status::kOk;
    } catch (const QuitRequested&) {
        try {
            endFromOutside();
        } catch (const ProgramExit& exit) {
            return exit.exitStatus;
        }
        return exit_status::kOk;
    } catch (const ProgramExit& exit) {
        return exit.exitStatus;
    }
}

void Program::noteEnding(LessonEnding ending) {
    // What ended the lesson first is how it ended: a window closed on the saving screen after
    // the ski game's "no" leaves a finished lesson.
    if (ending_ == LessonEnding::Unknown) {
        ending_ = ending;
    }
}

void Program::endWithoutDisplay() {
    try {
        endFromOutside();
    } catch (const ProgramExit&) {
        reportLostDetails();
        throw;
    }
    reportLostDetails();
}

ListIdentity Program::listIdentity() const {
    if (settings_.wordItems.empty()) {
        return builtInList();
    }
    return {sha256Digest(settings_.wordListBytes), settings_.wordListTitle, false};
}

SaveDetails* Program::saveDetails() {
    if (!settings_.keepSaveRecords) {
        return nullptr;
    }
    SaveRecord& record = details_.record;
    record = SaveRecord{};
    record.list = listIdentity();
    record.display = settings_.display;
    record.startedAt = state_->startedAt;
    record.ending = ending_;
    for (const WordReplies& word : state_->replies.words) {
        record.words.push_back(
            {word.index, word.affixReplies, word.classReplies, word.finished, word.goOnMs});
    }
    details_.listBytes = record.list.builtIn ? std::string() : settings_.wordListBytes;
    details_.problem.clear();
    return &details_;
}

void Program::noteDetailsKept() {
    if (settings_.keepSaveRecords && !details_.problem.empty()) {
        ++lostDetails_;
        lostDetailsProblem_ = details_.problem;
        lostDetailsFile_ = details_.record.scoreFileName;
        details_.problem.clear();
    }
}

void Program::reportLostDetails() {
    if (lostDetails_ == 0) {
        return;
    }
    const std::string line =
        lostDetails_ == 1
            ? "talmiro: " + lostDetailsFile_ +
                  " is saved, but the details kept beside it could not be written: " +
                  lostDetailsProblem_ + "\n"
            : "talmiro: " + std::to_string(lostDetails_) +
                  " score files are saved, but the details kept beside them could not be "
                  "written (the last: " +
                  lostDetailsProblem_ + ")\n";
    // Standard error through stdio: the lesson sets up no C++ streams of its own.
    if (settings_.errorStream != nullptr) {
        *settings_.errorStream << line << std::flush;
    } else {
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    lostDetails_ = 0;
}

}  // namespace talmiro
