// The rules of a run, one row each: what follows each phase, what F10 does in each state, when
// the scores count as saved and what an ending from outside still writes.
#include "program/next_step.h"

#include <gtest/gtest.h>

#include <ostream>

namespace talmiro {

// How gtest shows a step that differs.
void PrintTo(const NextStep& step, std::ostream* out) {
    *out << "phase " << static_cast<int>(step.phase) << ", saved state "
         << static_cast<int>(step.facts.saveState) << ", hotkey "
         << static_cast<int>(step.facts.hotkeyState) << (step.unwind ? ", unwind" : "")
         << (step.writeScoresFirst ? ", write first" : "");
}

namespace {

using E = RunEvent;
using H = HotkeyState;
using P = Phase;
using S = SaveState;

// One call of nextStep and its whole answer. A row carries its own starting facts and takes
// nothing from the row before it, so rows can be added, moved or removed freely. The fields are
// filled by position, so a change of their order here means a change in every row.
struct Rule {
    // Printed when the row fails. It is the only thing that tells which row it was, so it should
    // say the rule in words and differ from the others.
    const char* rule;
    P phase;
    E event;
    // What the run knows before the event: first how the scores stand, then the hotkey. Both are
    // written out even where the rule turns on only one of them, so that a row also shows that the
    // other stays as it was.
    RunFacts before;
    // Holds the next phase, the facts after the event, whether to unwind the running phase and
    // whether to write the scores first. Rows that leave out the last two expect neither.
    NextStep expected;
};

// Stands third in an expected step. In the table it goes with an armed F10 and nothing else: the
// press breaks off the phase that is running, while a phase that finishes by itself has nothing to
// unwind.
constexpr bool kUnwind = true;
// Stands fourth, so a row that uses it must spell out false for the unwinding before it. The facts
// beside it already say Saved: they describe the run once the write, which the caller still has to
// do, is over.
constexpr bool kWriteFirst = true;

// Read by event, the table shows what decides. Started always gives nothing earned and an armed
// hotkey, whatever was there before. LoggedIn alone turns NothingEarned into Unsaved and stays in
// the login, which a separate Finished then leaves. HotkeyPressed acts only on Armed; Off and
// Fired give the same phase and facts back. QuitFromOutside always leads to the end, and the save
// state alone decides about writing: Unsaved writes, NothingEarned and Saved do not.
const Rule kRules[] = {
    // The start-up sequence, at process start and after every restart.
    {"a start arms F10 and begins with nothing earned",
     P::Title,
     E::Started,
     {S::NothingEarned, H::Off},
     {P::Title, {S::NothingEarned, H::Armed}}},
    {"a restart's start forgets the saved scores and the fired hotkey",
     P::Restart,
     E::Started,
     {S::Saved, H::Fired},
     {P::Title, {S::NothingEarned, H::Armed}}},

    // The lesson's fixed order.
    {"the title leads to the login",
     P::Title,
     E::Finished,
     {S::NothingEarned, H::Armed},
     {P::Login, {S::NothingEarned, H::Armed}}},
    {"a completed login makes the run worth saving and its phase goes on",
     P::Login,
     E::LoggedIn,
     {S::NothingEarned, H::Armed},
     {P::Login, {S::Unsaved, H::Armed}}},
    {"the login leads to the loading",
     P::Login,
     E::Finished,
     {S::Unsaved, H::Armed},
     {P::Loading, {S::Unsaved, H::Armed}}},
    {"the loading leads to the introduction",
     P::Loading,
     E::Finished,
     {S::Unsaved, H::Armed},
     {P::Introduction, {S::Unsaved, H::Armed}}},
    {"the introduction leads to the drill",
     P::Introduction,
     E::Finished,
     {S::Unsaved, H::Armed},
     {P::Drill, {S::Unsaved, H::Armed}}},
    {"the drill leads to the review",
     P::Drill,
     E::Finished,
     {S::Unsaved, H::Armed},
     {P::Review, {S::Unsaved, H::Armed}}},
    {"the review leads to the ski game",
     P::Review,
     E::Finished,
     {S::Unsaved, H::Armed},
     {P::SkiGame, {S::Unsaved, H::Armed}}},
    {"declining another try leads to score saving",
     P::SkiGame,
     E::Finished,
     {S::Saved, H::Fired},
     {P::ScoreSaving, {S::Saved, H::Fired}}},
    {"a restart leads to the title",
     P::Restart,
     E::Finished,
     {S::NothingEarned, H::Armed},
     {P::Title, {S::NothingEarned, H::Armed}}},

    // Score saving.
    {"a written file marks the scores saved and the ski game follows",
     P::ScoreSaving,
     E::ScoresWritten,
     {S::Unsaved, H::Armed},
     {P::SkiGame, {S::Saved, H::Armed}}},
    {"a file written after F10 before any login is saved all the same",
     P::ScoreSaving,
     E::ScoresWritten,
     {S::NothingEarned, H::Fired},
     {P::SkiGame, {S::Saved, H::Fired}}},
    {"scores saved before lead to the teacher's menu",
     P::ScoreSaving,
     E::AlreadySaved,
     {S::Saved, H::Armed},
     {P::TeachersMenu, {S::Saved, H::Armed}}},

    // The teacher's menu; no choice touches the hotkey.
    {"1 ends the program",
     P::TeachersMenu,
     E::TeacherEnds,
     {S::Saved, H::Armed},
     {P::End, {S::Saved, H::Armed}}},
    {"2 is another ski run",
     P::TeachersMenu,
     E::TeacherSkis,
     {S::Saved, H::Fired},
     {P::SkiGame, {S::Saved, H::Fired}}},
    {"3 restarts",
     P::TeachersMenu,
     E::TeacherRestarts,
     {S::Saved, H::Fired},
     {P::Restart, {S::Saved, H::Fired}}},
    {"4 goes through score saving",
     P::TeachersMenu,
     E::TeacherSaves,
     {S::Saved, H::Armed},
     {P::ScoreSaving, {S::Saved, H::Armed}}},

    // F10: fires once, from any phase, and unwinds it.
    {"F10 on the title goes to saving and fires",
     P::Title,
     E::HotkeyPressed,
     {S::NothingEarned, H::Armed},
     {P::ScoreSaving, {S::NothingEarned, H::Fired}, kUnwind}},
    {"F10 during the drill goes to saving",
     P::Drill,
     E::HotkeyPressed,
     {S::Unsaved, H::Armed},
     {P::ScoreSaving, {S::Unsaved, H::Fired}, kUnwind}},
    {"F10 in the ski game after a save through N leads on to the menu",
     P::SkiGame,
     E::HotkeyPressed,
     {S::Saved, H::Armed},
     {P::ScoreSaving, {S::Saved, H::Fired}, kUnwind}},
    {"F10 during saving starts saving over",
     P::ScoreSaving,
     E::HotkeyPressed,
     {S::Unsaved, H::Armed},
     {P::ScoreSaving, {S::Unsaved, H::Fired}, kUnwind}},
    {"F10 in the teacher's menu goes through saving",
     P::TeachersMenu,
     E::HotkeyPressed,
     {S::Saved, H::Armed},
     {P::ScoreSaving, {S::Saved, H::Fired}, kUnwind}},
    {"a fired hotkey changes nothing",
     P::SkiGame,
     E::HotkeyPressed,
     {S::Saved, H::Fired},
     {P::SkiGame, {S::Saved, H::Fired}}},
    {"a fired hotkey changes nothing in the menu either",
     P::TeachersMenu,
     E::HotkeyPressed,
     {S::Saved, H::Fired},
     {P::TeachersMenu, {S::Saved, H::Fired}}},
    {"a hotkey not yet armed changes nothing",
     P::Title,
     E::HotkeyPressed,
     {S::NothingEarned, H::Off},
     {P::Title, {S::NothingEarned, H::Off}}},

    // An ending from outside loses no result and writes no file twice.
    {"a quit before any login writes nothing",
     P::Title,
     E::QuitFromOutside,
     {S::NothingEarned, H::Armed},
     {P::End, {S::NothingEarned, H::Armed}}},
    {"a quit during a login writes nothing",
     P::Login,
     E::QuitFromOutside,
     {S::NothingEarned, H::Armed},
     {P::End, {S::NothingEarned, H::Armed}}},
    {"a quit after the login writes the scores first",
     P::Introduction,
     E::QuitFromOutside,
     {S::Unsaved, H::Armed},
     {P::End, {S::Saved, H::Armed}, false, kWriteFirst}},
    {"a quit during a save abandoned by F10 writes the scores first",
     P::ScoreSaving,
     E::QuitFromOutside,
     {S::Unsaved, H::Fired},
     {P::End, {S::Saved, H::Fired}, false, kWriteFirst}},
    {"a quit during a save after F10 on the title writes nothing",
     P::ScoreSaving,
     E::QuitFromOutside,
     {S::NothingEarned, H::Fired},
     {P::End, {S::NothingEarned, H::Fired}}},
    {"a quit after the save writes nothing again",
     P::SkiGame,
     E::QuitFromOutside,
     {S::Saved, H::Fired},
     {P::End, {S::Saved, H::Fired}}},
};

// A new phase or event is not noticed here by itself: the test covers just the combinations that
// have a row, so a new rule needs a new row.
TEST(NextStep, EveryRuleOfARun) {
    for (const Rule& r : kRules) {
        // EXPECT rather than ASSERT, so one run lists every broken rule. On a difference gtest
        // prints both steps through PrintTo above, which must stay in the namespace of NextStep to
        // be found; the phases and states appear there as numbers.
        EXPECT_EQ(nextStep(r.phase, r.event, r.before), r.expected) << r.rule;
    }
}

}  // namespace
}  // namespace talmiro
