#include "program/next_step.h"

namespace talmiro {

namespace {

// The fixed order of a lesson, then the cycle of ski game and score saving.
Phase phaseAfter(Phase phase) {
    switch (phase) {
        case Phase::Title:
            return Phase::Login;
        case Phase::Login:
            return Phase::Loading;
        case Phase::Loading:
            return Phase::Introduction;
        case Phase::Introduction:
            return Phase::Drill;
        case Phase::Drill:
            return Phase::Review;
        case Phase::Review:
            return Phase::SkiGame;
        case Phase::SkiGame:
            return Phase::ScoreSaving;
        case Phase::Restart:
            return Phase::Title;
        case Phase::ScoreSaving:
        case Phase::TeachersMenu:
        case Phase::End:
            break;
    }
    return Phase::End;
}

}  // namespace

NextStep nextStep(Phase phase, RunEvent event, RunFacts facts) {
    switch (event) {
        case RunEvent::Started:
            // A fresh run: nothing earned yet, F10 live before the title is shown.
            return {Phase::Title, {SaveState::NothingEarned, HotkeyState::Armed}};
        case RunEvent::Finished:
            return {phaseAfter(phase), facts};
        case RunEvent::LoggedIn:
            // From here on the run holds a student's work; the login phase goes on (its pause).
            if (facts.saveState == SaveState::NothingEarned) {
                facts.saveState = SaveState::Unsaved;
            }
            return {phase, facts};
        case RunEvent::ScoresWritten:
            facts.saveState = SaveState::Saved;
            return {Phase::SkiGame, facts};
        case RunEvent::AlreadySaved:
            return {Phase::TeachersMenu, facts};
        case RunEvent::TeacherEnds:
            return {Phase::End, facts};
        case RunEvent::TeacherSkis:
            return {Phase::SkiGame, facts};
        case RunEvent::TeacherRestarts:
            return {Phase::Restart, facts};
        case RunEvent::TeacherSaves:
            return {Phase::ScoreSaving, facts};
        case RunEvent::HotkeyPressed:
            // Fires once per run, from any phase, saving and the menu included; then it is dead
            // until a restart arms it again.
            if (facts.hotkeyState != HotkeyState::Armed) {
                return {phase, facts};
            }
            facts.hotkeyState = HotkeyState::Fired;
            return {Phase::ScoreSaving, facts, true};
        case RunEvent::QuitFromOutside: {
            // No result may be lost; a login abandoned half-way has earned nothing.
            const bool write = facts.saveState == SaveState::Unsaved;
            if (write) {
                facts.saveState = SaveState::Saved;
            }
            return {Phase::End, facts, false, write};
        }
    }
    return {Phase::End, facts};
}

}  // namespace talmiro
