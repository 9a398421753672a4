/*
 * Saves the scores of a run in two ways: saveScores as a phase with screens and pauses,
 * saveScoresOnExit with no screen output or pause of its own. Both rebuild the two summary texts
 * in RunState from empty, one student at a time, and only then call writeScoreFile, so the
 * summaries are complete when the file is written.
 */
#include "frame/console.h"
#include "frame/phases.h"
#include "records/file_ops.h"

namespace talmiro {

namespace {

void clearSummaries(RunState& state) {
    state.rosterSummary.clear();
    state.overallScores.clear();
}

// Nothing separates the entries: login ANNA in section B adds "ANNAB" to the roster summary, and
// the next student follows directly.
void addToSummaries(RunState& state, const Student& student) {
    state.rosterSummary += student.loginName + student.section;
    state.overallScores +=
        "OVERALL SCORES FOR " + student.loginName + ": " + numberText(student.score);
}

void showScores(RunState& state, Console& console) {
    printLineAt(console, 10, 1, "SCORES");
    // Students are numbered from 1, so the last index is studentCount itself.
    for (int i = 1; i <= state.roster.studentCount; ++i) {
        const Student& student = state.roster.students[i];
        console.printText(student.loginName);
        console.printText("      SCORES: ");
        console.printNumber(student.score);
        console.newLine();
    }
}

void callTheTeacher(Console& console) {
    for (int blink = 0; blink < 3; ++blink) {
        printLineAt(console, 20, 1, std::string(40, ' '));
        console.pause(500);
        printLineAt(console, 20, 1, "STOP! CALL THE TEACHER.");
        console.pause(500);
    }
}

}  // namespace

Phase saveScores(RunState& state, Console& console, FileOps& files) {
    console.clearScreen();
    printLineAt(console, 8, 1, "SAVING SCORES");
    // Already saved: back to the menu, with no second file and no pauses.
    if (state.scoresSaved == 1) {
        return Phase::TeachersMenu;
    }
    showScores(state, console);
    callTheTeacher(console);

    // Emptied first, so that a save abandoned by F10 and begun again lists each student once.
    clearSummaries(state);
    for (int i = 1; i <= state.roster.studentCount; ++i) {
        console.printText("SAVING SCORES ...");
        console.newLine();
        console.pause(20000);
        addToSummaries(state, state.roster.students[i]);
    }

    // From here on no console call: the file is never open at a poll point.
    writeScoreFile(state, console, files);
    // Set only after the write has returned, so a save abandoned during the pauses starts over in
    // full.
    state.scoresSaved = 1;
    return Phase::SkiGame;
}

// Neither checks nor sets scoresSaved itself; it writes on each call.
void saveScoresOnExit(RunState& state, Console& console, FileOps& files) {
    clearSummaries(state);
    for (int i = 1; i <= state.roster.studentCount; ++i) {
        addToSummaries(state, state.roster.students[i]);
    }
    writeScoreFile(state, console, files);
}

}  // namespace talmiro
