#include "lessons/drill_questions.h"

#include "console/console.h"
#include "data/roster.h"
#include "data/word_table.h"
#include "lessons/drill_judgement.h"
#include "lessons/lesson.h"
#include "lessons/status_line.h"
#include "lessons/word_screen.h"

namespace talmiro {

namespace {

// How long "THAT WAS NOT CORRECT." stands before the word screen comes back.
constexpr long long kPauseAfterWrongAffix = 50000;

void takeScoreChange(const Lesson& lesson, const Judgement& judgement) {
    lesson.roster.students[lesson.roster.currentStudent].score += judgement.scoreChange;
}

void appendMarker(const Lesson& lesson, int index, const Judgement& judgement) {
    lesson.resultLog[index] += judgement.marker;
}

std::string_view classDescription(const Lesson& lesson, int wordClass) {
    if (wordClass < 1 || wordClass >= static_cast<int>(lesson.classDescriptions.size())) {
        return "";
    }
    return lesson.classDescriptions[wordClass];
}

}  // namespace

// Every console call below is a poll point where F10 can end the drill, so the moments at which
// the score changes and the marker is written, before or after each pause, are part of what the
// drill records and stay exactly where they are.

void askAffixQuestion(const Lesson& lesson, Console& console, int index) {
    const WordEntry& entry = lesson.words[index];
    for (;;) {
        printLineAt(console, 19, 1, "PLEASE INPUT 1, 2 OR 0.");
        double answer = 0;
        console.readNumber("", answer);
        if (lesson.replies != nullptr) {
            lesson.replies->affixReplied(console);
        }
        const Judgement judgement = judgeAffixReply(entry, answer);
        switch (judgement.kind) {
            case ReplyKind::AskedAgain:
                continue;
            case ReplyKind::Accepted:
                clearAnswerArea(console);
                takeScoreChange(lesson, judgement);
                showStatusLine(lesson.roster, console);
                printLineAt(console, 12, 10, "CORRECT ANSWER.");
                console.standardPause();
                clearAnswerArea(console);
                return;
            case ReplyKind::Wrong:
                clearAnswerArea(console);
                printLineAt(console, 14, 10, "THAT WAS NOT CORRECT.");
                // The point is taken before the pause and the marker written after it: an F10
                // during the pause leaves the lower score without its marker. The status line
                // shows the lower score only on the fresh word screen.
                takeScoreChange(lesson, judgement);
                console.pause(kPauseAfterWrongAffix);
                appendMarker(lesson, index, judgement);
                showWordScreen(lesson, console, index);
                continue;
        }
    }
}

void askClassQuestion(const Lesson& lesson, Console& console, int index) {
    const WordEntry& entry = lesson.words[index];
    for (;;) {
        printLineAt(console, 10, 3, "IS THIS WORD A ...");
        showClassMenu(console);
        double answer = 0;
        Judgement judgement{};
        do {
            printLineAt(console, 19, 1, "PLEASE INPUT YOUR ANSWER 1-5.");
            console.readNumber("", answer);
            if (lesson.replies != nullptr) {
                lesson.replies->classReplied(console);
            }
            judgement = judgeClassReply(entry, answer);
        } while (judgement.kind == ReplyKind::AskedAgain);
        if (judgement.kind == ReplyKind::Accepted) {
            takeScoreChange(lesson, judgement);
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
        // Score, status line and marker all come before the pauses.
        takeScoreChange(lesson, judgement);
        showStatusLine(lesson.roster, console);
        appendMarker(lesson, index, judgement);
        clearAnswerArea(console);
        printLineAt(console, 12, 10, "WRONG ANSWER.");
        console.standardPause();
        console.standardPause();
        clearAnswerArea(console);
    }
}

}  // namespace talmiro
