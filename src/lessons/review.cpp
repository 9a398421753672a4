/*
 * Shows the table's words one after another, each on a cleared screen for one standard pause, and
 * closes with the end screen only when no sentinel word stopped the loop. The end screen lists the
 * students through the roster's own cursor fields.
 */
#include "lessons/review.h"

#include "console/console.h"
#include "data/roster.h"
#include "data/word_table.h"
#include "lessons/status_line.h"
#include "lessons/word_parts.h"
#include "lessons/word_places.h"

namespace talmiro {

namespace {

// The pieces exactly as the table holds them; a word without affix shows only itself.
void showReviewLine(Console& console, const WordEntry& entry) {
    console.moveCursor(kReviewRow, 1);
    // The " = " belongs to the parts, so a word without them stands alone at column 1.
    if (printWordParts(console, entry, " + ")) {
        console.printText(" = ");
    }
    console.printText(entry.word);
    console.newLine();
}

}  // namespace

void showExerciseEnd(StudentRoster& roster, Console& console) {
    console.clearScreen();
    printLineAt(console, 10, 1, "THAT WAS THE END OF THE EXERCISE.");
    // The roster's own field is the loop variable because showStatusLine reads the student and the
    // row from the roster. Afterwards currentStudent is studentCount + 1 and statusRow is two
    // lower on the screen per student.
    for (roster.currentStudent = 1; roster.currentStudent <= roster.studentCount;
         ++roster.currentStudent) {
        showStatusLine(roster, console);
        roster.statusRow += 2;
    }
    double reply = 0;
    console.readNumber("PRESS ENTER, PLEASE", reply);
    console.clearScreen();
}

void runReview(const WordTable& words, StudentRoster& roster, Console& console) {
    console.clearScreen();
    for (int i = 1; i <= kWordCapacity; ++i) {
        const WordEntry& entry = words[i];
        // The sentinel marks the end of a shorter table and returns past the end screen.
        if (entry.word == kSentinelWord) {
            return;
        }
        showReviewLine(console, entry);
        console.standardPause();
        console.clearScreen();
    }
    showExerciseEnd(roster, console);
}

}  // namespace talmiro
