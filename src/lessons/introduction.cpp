#include "lessons/introduction.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "console/console.h"

namespace talmiro {

namespace {

// Each of the two pauses that keep the roots screen up before its last lines.
constexpr long long kPauseOverRoots = 90000;
// The pause after "READY ..." and after "SET ...".
constexpr long long kPauseReadySet = 60000;

// Each line is printed at the cursor and ended; an empty text is an empty row.
void printLines(Console& console, std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) {
        console.printText(line);
        console.newLine();
    }
}

// Any reply, an empty one included, moves on; the reply itself is of no interest.
void waitForReturn(Console& console, int row) {
    printLineAt(console, row, 1, "PRESS <RETURN> TO CONTINUE ...");
    std::string reply;
    console.readLine("", reply);
}

void showRootsScreen(Console& console) {
    console.clearScreen();
    printLines(console, {
                            "TREES AND FLOWERS HAVE ROOTS.",
                            "",
                            "WORDS HAVE ROOTS, TOO.",
                            "",
                            "SOME WORDS ALSO HAVE OTHER PARTS, FOR",
                            "EXAMPLE SUFFIXES AND PREFIXES.",
                            "",
                            "THIS EXERCISE IS ABOUT THESE PARTS.",
                        });
    console.pause(kPauseOverRoots);
    console.pause(kPauseOverRoots);
    console.newLine();
    console.newLine();
    console.newLine();
    printLines(console, {
                            "THE WORD <PREFIX> IS AN EXAMPLE OF A",
                            "PREFIX. IT IS REALLY < PRE + FIX >, AND",
                            "IN THIS EXAMPLE, FIX IS THE ROOT WORD ",
                            "MEANING PUT OR PLACE. PRE IS A PREFIX ",
                            "MEANING BEFORE.",
                            "THE WORD <PREFIX> MEANS <PUT BEFORE, ",
                            "PLACE BEFORE>.",
                        });
    // Whatever was typed while the first lines were being read must not answer the prompt.
    while (!console.pollKey().empty()) {
    }
    waitForReturn(console, 21);
}

void showTaskScreen(Console& console) {
    console.clearScreen();
    printLines(console, {
                            "",
                            "",
                            "IN THIS EXERCISE YOU WILL LOOK",
                            "AT A WORD AND DECIDE IF IT HAS",
                            "A PREFIX, A SUFFIX OR NEITHER.",
                        });
    waitForReturn(console, 19);
}

void showAffixExamplesScreen(Console& console) {
    console.clearScreen();
    printLines(console, {
                            "",
                            "",
                            "HERE ARE SOME EXAMPLES:",
                            "",
                            "SUFFIXES",
                            "",
                            " ES    - PLURAL SUFFIX",
                            " ING   - PROGRESSIVE TENSE SUFFIX",
                            " LY    - ADVERB SUFFIX",
                            " EST   - SUPERLATIVE ADJECTIVE SUFFIX",
                            "",
                            "",
                            "PREFIXES",
                            "",
                            " RE    - PREFIX MEANING AGAIN",
                            " SUB   - PREFIX MEANING UNDER",
                            " TRANS - PREFIX MEANING ACROSS",
                        });
    waitForReturn(console, 19);
}

void showWordExamplesScreen(Console& console) {
    console.clearScreen();
    console.moveCursor(3, 1);
    printLines(console, {
                            "EXAMPLES:",
                            "",
                            "  QUICK  +  EST = QUICKEST",
                            "  root  +  suffix",
                            "",
                            "",
                            "",
                            "   RE   +  CALL  =  RECALL",
                            " prefix  +  root",
                        });
    waitForReturn(console, 19);
}

// Counts the drill in by itself; no key is asked for.
void showCountInScreen(Console& console) {
    console.clearScreen();
    console.moveCursor(10, 1);
    // The drill's first question takes 0 to 2 and its second 1 to 5, hence the range shown. Longer
    // than a row: its last three characters wrap onto row 11.
    printLines(console, {"PRESS A NUMBER (0-5) AND THEN PRESS RETURN."});
    console.moveCursor(14, 3);
    printLines(console, {"READY ..."});
    console.pause(kPauseReadySet);
    console.moveCursor(16, 6);
    printLines(console, {"SET ..."});
    console.pause(kPauseReadySet);
}

}  // namespace

void runIntroduction(Console& console) {
    showRootsScreen(console);
    showTaskScreen(console);
    showAffixExamplesScreen(console);
    showWordExamplesScreen(console);
    showCountInScreen(console);
    console.clearScreen();
}

}  // namespace talmiro
