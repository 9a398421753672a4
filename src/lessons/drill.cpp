/*
 * Runs the drill as one pass over the word table, ending at the sentinel or after the hundredth
 * word. Each word gets the affix question; one with an affix is then split and gets the class
 * question, and both paths meet at the hint and the wait for G. The current student and status row
 * live in the lesson's roster, so they must be set before the first word.
 */
#include "lessons/drill.h"

#include <string>

#include "console/console.h"
#include "data/result_log.h"
#include "data/roster.h"
#include "data/word_table.h"
#include "lessons/drill_judgement.h"
#include "lessons/drill_questions.h"
#include "lessons/hint.h"
#include "lessons/word_parts.h"
#include "lessons/word_places.h"
#include "lessons/word_screen.h"

namespace talmiro {

namespace {

// Repeats the prompt on the same row until the reply is exactly "G"; an empty line just asks
// again.
void waitForGoOn(Console& console) {
    std::string reply;
    do {
        printLineAt(console, kGoOnRow, 1, "PLEASE PRESS <G> TO GO ON ...");
        console.readLine("", reply);
    } while (judgeGoOnReply(reply).kind != ReplyKind::Accepted);
}

// The split stands inside the frame, below the word: affix first for a prefix, root first for
// a suffix.
void showSplit(Console& console, const WordEntry& entry) {
    console.moveCursor(kSplitRow, kSplitColumn);
    printWordParts(console, entry, "+");
    console.newLine();
}

}  // namespace

void runAffixDrill(const Lesson& lesson, Console& console) {
    StudentRoster& roster = lesson.roster;
    roster.currentStudent = 1;
    console.clearScreen();
    roster.statusRow = 1;
    for (int i = 1; i <= kWordCapacity; ++i) {
        // The students of the roster take turns word by word.
        if (roster.currentStudent == roster.studentCount + 1) {
            // With 3 students, the count reaches 4 at the fourth word and the turn wraps to
            // student 1.
            roster.currentStudent = 1;
        }
        const WordEntry& entry = lesson.words[i];
        if (entry.word == kSentinelWord) {
            return;
        }
        lesson.resultLog[i] = resultLogLead(i);
        // The replies object is optional, so each call to it is guarded.
        if (lesson.replies != nullptr) {
            lesson.replies->wordReached(i, console);
        }
        showWordScreen(lesson, console, i);
        askAffixQuestion(lesson, console, i);
        if (entry.affixKind == AffixNeither) {
            // No split is printed here, so the cursor must be placed for the hint.
            console.moveCursor(kHintRowWithoutAffix, 1);
        } else {
            showSplit(console, entry);
            askClassQuestion(lesson, console, i);
        }
        if (lesson.replies != nullptr) {
            lesson.replies->hintReached();
        }
        printHint(console, entry.hint);
        console.standardPause();
        console.standardPause();
        waitForGoOn(console);
        if (lesson.replies != nullptr) {
            lesson.replies->wentOn(console);
        }
        console.clearScreen();
        ++roster.currentStudent;
    }
}

}  // namespace talmiro
