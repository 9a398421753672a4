// The ski game: title screen, a fresh layout of trees, the hut, the start wait, 21 steps down
// the screen steered with "A" and "L", then the finish or the crash, and the another-try prompt.
//
// Every console call is a poll point at which F10 may unwind the game; the order of the calls
// below is therefore part of its behaviour, not just of its look.
#include "ski/ski_game.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "ski/ski_run.h"

namespace talmiro {
namespace {

constexpr int kHutRow = 21;
constexpr int kHutColumn = 15;
constexpr int kHutDrawings = 4;
constexpr long long kHutPause = 15000;
constexpr int kStartWaitPolls = 10000;
constexpr long long kStepPause = 10000;
constexpr long long kFinishPause = 2000;

void showSkiTitle(Console& console) {
    printLineAt(console, 7, 1, "THE SKI VACATION");
    printLineAt(console, 10, 1, "KEY <A>=LEFT        KEY <L>=RIGHT");
    console.moveCursor(12, 1);
    console.printText("NUMBER OF TREES: ");
    console.printNumber(kTreeCount);
    console.newLine();
}

void layOutTrees(const std::function<double()>& nextRandom, Console& console, SkiRun& run) {
    for (int tree = 1; tree <= kTreeCount; ++tree) {
        // Two separate draws, the row's first: the order fixes which trees a seed gives.
        const double rowValue = nextRandom();
        const double columnValue = nextRandom();
        const TreeCell cell = treeCellFor(rowValue, columnValue);
        run.trees[tree] = cell;
        printLineAt(console, cell.row, cell.column, "^");
    }
}

// The four drawings look like one; their pauses are the wait before the start.
void showHut(Console& console) {
    for (int drawing = 0; drawing < kHutDrawings; ++drawing) {
        console.moveCursor(kHutRow, kHutColumn);
        console.printText("_[]_");
        console.pause(kHutPause);
    }
}

// The key that ends the wait only starts the run; it steers nothing.
void waitForStart(Console& console) {
    console.pollKeyEachCount(kStartWaitPolls);
}

void printAtSkier(Console& console, const SkiRun& run, std::string_view glyph) {
    console.moveCursor(run.skierRow, run.skierColumn);
    console.printText(glyph);
}

// Returns false when the skier ran into a tree.
bool descend(Console& console, SkiRun& run) {
    for (int step = 1; step <= kDescentSteps; ++step) {
        // The key is read before the collision test, so the key of a crashing step is lost.
        const std::string key = console.pollKey();
        if (hitsTree(run)) {
            return false;
        }
        printAtSkier(console, run, "M");
        // The mark goes over the "M" on the cell being left; any other key leaves the "M".
        if (key == "A") {
            printAtSkier(console, run, "/");
            if (run.skierColumn > 1) {
                --run.skierColumn;
            }
        } else if (key == "L") {
            printAtSkier(console, run, "\\");
            if (run.skierColumn < kTextColumns) {
                ++run.skierColumn;
            }
        } else if (key.empty()) {
            printAtSkier(console, run, ":");
        }
        ++run.skierRow;
        console.pause(kStepPause);
    }
    return true;
}

// Printed where the last mark left the cursor; the fit rule decides which row it lands on.
void showFinish(Console& console, const SkiRun& run) {
    if (run.skierColumn == 16 || run.skierColumn == 17) {
        console.printText("GREAT RUN!! WOW!");
        console.newLine();
    } else if (run.skierColumn == 14) {
        console.printText("NOT BAD. NOT SO GOOD, EITHER.");
        console.newLine();
    }
    console.pause(kFinishPause);
}

void showCrash(Console& console, const SkiRun& run) {
    printAtSkier(console, run, "CRASH!");
    console.newLine();
}

void runSkiTry(const std::function<double()>& nextRandom, Console& console) {
    showSkiTitle(console);
    console.standardPause();
    console.standardPause();
    console.clearScreen();
    SkiRun run;
    run.skierRow = kSkierStartRow;
    run.skierColumn = kSkierStartColumn;
    layOutTrees(nextRandom, console, run);
    showHut(console);
    waitForStart(console);
    printAtSkier(console, run, "M");
    if (descend(console, run)) {
        showFinish(console, run);
    } else {
        showCrash(console, run);
    }
}

// True for "Y", false for "N"; every other key is ignored. The loop polls without delay, but
// sleeps between two polls until the next key arrives rather than spinning.
bool askForAnotherTry(Console& console) {
    printLineAt(console, 22, 10, "ANOTHER TRY? (Y/N)");
    while (true) {
        const std::string key = console.pollKey();
        if (key == "Y") {
            return true;
        }
        if (key == "N") {
            return false;
        }
        if (key.empty()) {
            console.waitForKey();
        }
    }
}

}  // namespace

void runSkiGame(Console& console, const std::function<double()>& nextRandom) {
    console.clearScreen();
    while (true) {
        runSkiTry(nextRandom, console);
        if (!askForAnotherTry(console)) {
            return;
        }
        console.clearScreen();
    }
}

}  // namespace talmiro
