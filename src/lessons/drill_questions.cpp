#include "lessons/drill_questions.h"

#include "console/console.h"
#include "data/roster.h"
#include "data/word_table.h"
#include "lessons/lesson.h"
#include "lessons/status_line.h"
#include "lessons/word_screen.h"

namespace talmiro {

namespace {

constexpr const char* kAffixMarker = " A - WRONG";
constexpr const char* kClassMarker = "B - WRONG";

// How long "THAT WAS NOT CORRECT." stands before the word screen comes back.
constexpr long long kPauseAfterWrongAffix = 50000;

long long& currentScore(const Lesson& lesson) {
    return lesson.roster.students[lesson.roster.currentStudent].score;
}

bool acceptsClass(const WordEntry& entry, double answer) {
    const bool altIsClass = entry.altWordClass >= 1 && entry.altWordClass <= 5;
    return answer == entry.wordClass || (altIsClass && answer == entry.altWordClass);
}

std::string_view classDescription(const Lesson& lesson, int wordClass) {
    if (wordClass < 1 || wordClass >= static_cast<int>(lesson.classDescriptions.size())) {
        return "";
    }
    return lesson.classDescriptions[wordClass];
}

}  // namespace

void askAffixQuestion(const Lesson& lesson, Console& console, int index) {
    const WordEntry& entry = lesson.words[index];
    for (;;) {
        printLineAt(console, 19, 1, "PLEASE INPUT 1, 2 OR 0.");
        double answer = 0;
        console.readNumber("", answer);
        if (answer == entry.affixKind) {
            clearAnswerArea(console);
            ++currentScore(lesson);
            showStatusLine(lesson.roster, console);
            printLineAt(console, 12, 10, "CORRECT ANSWER.");
            console.standardPause();
            clearAnswerArea(console);
            return;
        }
        if (answer > 2) {
            continue;
        }
        clearAnswerArea(console);
        printLineAt(console, 14, 10, "THAT WAS NOT CORRECT.");
        // The point is taken before the pause and the marker written after it: an F10 during
        // the pause leaves the lower score without its marker.
        --currentScore(lesson);
        console.pause(kPauseAfterWrongAffix);
        lesson.resultLog[index] += kAffixMarker;
        showWordScreen(lesson, console, index);
    }
}

void askClassQuestion(const Lesson& lesson, Console& console, int index) {
    const WordEntry& entry = lesson.words[index];
    for (;;) {
        printLineAt(console, 10, 3, "IS THIS WORD A ...");
        showClassMenu(console);
        double answer = 0;
        do {
            printLineAt(console, 19, 1, "PLEASE INPUT YOUR ANSWER 1-5.");
            console.readNumber("", answer);
        } while (!acceptsClass(entry, answer) && answer > 5);
        if (acceptsClass(entry, answer)) {
            ++currentScore(lesson);
            showStatusLine(lesson.roster, console);
            clearAnswerArea(console);
            printLineAt(console, 11, 12, "CORRECT ANSWER!");
            console.standardPause();
            // The number given, which may be the word's second class.
            const int given = static_cast<int>(answer);
            console.moveCursor(13, 1);
            printClassLabel(console, given);
            console.printText(classDescription(lesson, given));
            console.newLine();
            return;
        }
        --currentScore(lesson);
        showStatusLine(lesson.roster, console);
        lesson.resultLog[index] += kClassMarker;
        clearAnswerArea(console);
        printLineAt(console, 12, 10, "WRONG ANSWER.");
        console.standardPause();
        console.standardPause();
        clearAnswerArea(console);
    }
}

}  // namespace talmiro
