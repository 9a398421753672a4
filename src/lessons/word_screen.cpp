/*
 * Draws the drill's text through the Console it is handed and keeps no state of its own. A word's
 * screen is built once from a cleared display; the answer area can then be blanked and refilled
 * from row 10 down while the frame and the word above it stay.
 */
#include "lessons/word_screen.h"

#include <string>

#include "console/console.h"
#include "data/roster.h"
#include "data/word_table.h"
#include "lessons/lesson.h"
#include "lessons/status_line.h"
#include "lessons/word_places.h"

namespace talmiro {

void showWordScreen(const Lesson& lesson, Console& console, int index) {
    console.clearScreen();
    showStatusLine(lesson.roster, console);
    console.moveCursor(3, 11);
    console.printText("WORD NUMBER");
    console.printNumber(index);
    console.newLine();
    printLineAt(console, 5, 1, "----->");
    printLineAt(console, kWordRow, kWordColumn, lesson.words[index].word);
    console.setSpokenText(lesson.words[index].word);
    console.drawPenPath(kFramePenColour);
    // The path is relative, so it relies on the pen position left by clearScreen: from (160,100),
    // BU40 BL60 moves without drawing to (100,60), the frame's lower left corner.
    console.drawPenPath(kFramePath);
    printLineAt(console, 10, 1, "IS THIS AN EXAMPLE OF ");
    console.printText("A PREFIX OR A SUFFIX? ");
    console.newLine();
    printLineAt(console, 12, 1, "1. IT IS A PREFIX");
    printLineAt(console, 14, 1, "2. IT IS A SUFFIX.");
    printLineAt(console, 16, 1, "0. IT IS NEITHER.");
}

void clearAnswerArea(Console& console) {
    const std::string blanks(kTextColumns - 1, ' ');
    for (int row = 10; row <= 21; ++row) {
        printLineAt(console, row, 1, blanks);
    }
}

void showClassMenu(Console& console) {
    // Starts on row 12, inside the rows that clearAnswerArea blanks.
    console.moveCursor(12, 1);
    for (std::string_view line :
         {"1. VERB", "2. NOUN", "3. ADJECTIVE", "4. ADVERB", "5. PREPOSITION"}) {
        console.printText(line);
        console.newLine();
    }
}

void printClassLabel(Console& console, int wordClass) {
    console.printText(classLabel(wordClass));
    console.newLine();
}

}  // namespace talmiro
