#include "ski/ski_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ski/ski_run.h"
#include "support/started_program.h"

namespace talmiro {
namespace {

using Due = HeadlessPlatform::Due;
using testing::screenRow;
using testing::screenRows;
using namespace std::chrono_literals;

// The headless console's default length of one pause count.
constexpr std::chrono::microseconds kUnit = 50us;

// The counts a try pauses before its start wait: two standard pauses, then the hut's four.
constexpr long long kBeforeStartWait = 2 * 25000 + 4 * 15000;
constexpr long long kStep = 10000;
constexpr long long kFinish = 2000;

// No descent can reach row 5, column 7, so the trees a test does not care about stand there.
constexpr TreeCell kOutOfReach{5, 7};

std::string blanks(int n) {
    return std::string(n, ' ');
}
std::string repeated(char c, int n) {
    return std::string(n, c);
}
std::string alternating(std::string_view pair, int n) {
    std::string keys;
    for (int i = 0; i < n; ++i) {
        keys += pair[i % 2];
    }
    return keys;
}

const std::string kPromptRow = blanks(9) + "ANOTHER TRY? (Y/N)";

// A started program over a headless platform, with the ski game's layouts chosen by the test.
struct SkiGame : testing::StartedProgram {
    int draws = 0;

    // Try t lays out layouts[t] in placement order and puts the rest of its trees out of reach.
    void layOut(std::vector<std::vector<TreeCell>> layouts) {
        program.state().randomOverride = [this, layouts] {
            const int draw = draws++;
            const std::size_t attempt = draw / (2 * kTreeCount);
            const std::size_t tree = draw % (2 * kTreeCount) / 2;
            TreeCell cell = kOutOfReach;
            if (attempt < layouts.size() && tree < layouts[attempt].size()) {
                cell = layouts[attempt][tree];
            }
            // The middle of the range of values that gives this row or column.
            return draw % 2 == 0 ? (cell.row - 0.5) / kTreeRows
                                 : (cell.column - 0.5) / kTreeColumns;
        };
    }

    // One try: `keys` all waiting at once (the first ends the start wait, then one per step,
    // any rest reaches the prompt), then "N" once the prompt waits.
    void playOnce(std::string_view keys) {
        platform.type(keys, Due::Now);
        platform.type("N");
        play();
    }
    void play() {
        runSkiGame(console, [this] { return program.state().nextRandom(); });
    }

    // Runs `hook` at every poll point, before the driver's own routine.
    void watch(std::function<void()> hook) {
        console.setPollHook([this, hook] {
            hook();
            program.pollHotkey();
        });
    }

    char at(int r, int c) const {
        const std::string text = row(r);
        return c <= static_cast<int>(text.size()) ? text[c - 1] : ' ';
    }
    bool screenShows(std::string_view text) const {
        return screen().find(text) != std::string::npos;
    }
};

TEST(SkiGame, TitleScreenShowsTheNameTheKeysAndTheTreeCount) {
    SkiGame g;
    g.layOut({});
    std::optional<Screen> title;
    int cursorRow = 0, cursorColumn = 0;
    g.watch([&] {
        // The second count of the first pause: the title is complete.
        if (!title && g.platform.elapsed() >= kUnit) {
            title = g.console.screen();
            cursorRow = g.console.cursorRow();
            cursorColumn = g.console.cursorColumn();
        }
    });
    g.playOnce("s");
    ASSERT_TRUE(title);
    EXPECT_EQ(screenRow(*title, 7), "THE SKI VACATION");
    EXPECT_EQ(screenRow(*title, 10), "KEY <A>=LEFT        KEY <L>=RIGHT");
    EXPECT_EQ(screenRow(*title, 12), "NUMBER OF TREES:  50");
    for (int r = 1; r <= kTextRows; ++r) {
        if (r != 7 && r != 10 && r != 12) {
            EXPECT_EQ(screenRow(*title, r), "") << r;
        }
    }
    EXPECT_EQ(cursorRow, 13);
    EXPECT_EQ(cursorColumn, 1);
}

TEST(SkiGame, LayoutDrawsEveryTreeThenTheHut) {
    SkiGame g;
    g.layOut({{{1, 1}, {19, 39}, {19, 39}, {12, 2}}});
    std::optional<Screen> layout;
    g.watch([&] {
        if (!layout && g.row(21).find("_[]_") != std::string::npos) {
            layout = g.console.screen();
        }
    });
    g.playOnce("s");
    ASSERT_TRUE(layout);
    EXPECT_EQ(g.draws, 2 * kTreeCount);
    EXPECT_EQ(screenRow(*layout, 1), "^");
    EXPECT_EQ(screenRow(*layout, 5), blanks(6) + "^");
    EXPECT_EQ(screenRow(*layout, 12), " ^");
    EXPECT_EQ(screenRow(*layout, 19), blanks(38) + "^");
    EXPECT_EQ(screenRow(*layout, 21), blanks(14) + "_[]_");
    for (int r : {2, 3, 4, 6, 11, 13, 18, 20, 22}) {
        EXPECT_EQ(screenRow(*layout, r), "") << r;
    }
}

// The pace is set by the counted pauses alone, so the virtual clock tells how long each part
// of a try lasted.
TEST(SkiGame, TheStartWaitEndsAtTheFirstKeyWhichSteersNothing) {
    struct Case {
        const char* name;
        std::optional<long long> keyAtCount;  // none: no key at all; 0: waiting at once
        long long startWait;
    };
    const Case cases[] = {
        {"no key: 10000 polls", std::nullopt, 10000},
        {"key waiting at once", 0, 0},
        {"key during the wait", kBeforeStartWait + 4321, 4322},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkiGame g;
        g.layOut({});
        if (c.keyAtCount == 0) {
            g.platform.type("A", Due::Now);
        } else if (c.keyAtCount) {
            // Half a count into a poll's pause: the next poll takes it.
            g.platform.pressAt(*c.keyAtCount * kUnit + kUnit / 2, charKey('A'));
        }
        g.platform.type("N");
        g.play();
        EXPECT_EQ(g.platform.elapsed(),
                  (kBeforeStartWait + c.startWait + 21 * kStep + kFinish) * kUnit);
        EXPECT_EQ(g.at(1, 20), ':');  // the key was consumed: step 1 had none
        EXPECT_EQ(g.platform.scriptLeft(), 0u);
    }
}

TEST(SkiGame, ATreeOnTheStartCellCrashesInStepOneWhateverTheKey) {
    for (const char* key : {"", "A", "L", "a", "x"}) {
        SCOPED_TRACE(std::string("key '") + key + "'");
        SkiGame g;
        g.layOut({{{1, 20}}});
        g.playOnce(std::string("s") + key);
        EXPECT_EQ(g.row(1), blanks(19) + "CRASH!");
        EXPECT_EQ(g.row(2), "");
        // No step pause and no pause after the crash.
        EXPECT_EQ(g.platform.elapsed(), kBeforeStartWait * kUnit);
    }
}

std::vector<TreeCell> lastTreeAt(TreeCell cell) {
    std::vector<TreeCell> trees(kTreeCount - 1, kOutOfReach);
    trees.push_back(cell);
    return trees;
}

TEST(SkiGame, TreesAreHitOnlyOnTheirOwnCell) {
    struct Case {
        const char* name;
        std::vector<TreeCell> trees;
        std::string keys;  // the start key, then one per step
        int crashStep;     // 0: no crash
        int crashRow = 0, crashColumn = 0;
    };
    const Case cases[] = {
        {"steered onto (16, 6)", {{16, 6}}, "s" + repeated('A', 14) + "x", 16, 16, 6},
        {"around (16, 6): above, beside, below", {{16, 6}}, "s" + repeated('A', 14) + "LA", 0},
        // The six characters do not fit after column 36.
        {"steered onto (18, 36)", {{18, 36}}, "s" + repeated('L', 16) + "x", 18, 19, 1},
        {"around (18, 36): above, beside, below", {{18, 36}}, "s" + repeated('L', 16) + "LA", 0},
        {"two trees on one cell", {{3, 20}, {3, 20}}, "s", 3, 3, 20},
        {"the last tree placed", lastTreeAt({10, 20}), "s", 10, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkiGame g;
        g.layOut({c.trees});
        g.playOnce(c.keys);
        const TreeCell tree = c.trees.back();
        if (c.crashStep == 0) {
            EXPECT_FALSE(g.screenShows("CRASH!"));
            EXPECT_EQ(g.at(tree.row, tree.column), '^');
            EXPECT_EQ(g.platform.elapsed(), (kBeforeStartWait + 21 * kStep + kFinish) * kUnit);
            continue;
        }
        EXPECT_EQ(g.row(c.crashRow).substr(c.crashColumn - 1, 6), "CRASH!");
        EXPECT_EQ(g.platform.elapsed(), (kBeforeStartWait + (c.crashStep - 1) * kStep) * kUnit);
        if (c.crashRow != tree.row) {
            // The skier stopped on the tree without printing over it.
            EXPECT_EQ(g.at(tree.row, tree.column), '^');
        }
    }
}

TEST(SkiGame, HeldKeysStopAtTheEdgesAndLeaveTheirTrail) {
    struct Case {
        const char* name;
        std::string stepKeys;
        char mark;
        int (*columnOfRow)(int);
        std::string row21;
    };
    const Case cases[] = {
        {"A", repeated('A', 21), '/', [](int r) { return std::max(1, 21 - r); },
         "/" + blanks(13) + "_[]_"},
        {"L", repeated('L', 21), '\\', [](int r) { return std::min(40, 19 + r); },
         blanks(14) + "_[]_" + blanks(21) + "\\"},
        {"a and l", alternating("al", 21), 'M', [](int) { return 20; },
         blanks(14) + "_[]_" + blanks(1) + "M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkiGame g;
        g.layOut({});
        g.playOnce("s" + c.stepKeys);
        for (int r = 1; r <= 20; ++r) {
            std::string expected = blanks(kTextColumns);
            expected[c.columnOfRow(r) - 1] = c.mark;
            if (r == kOutOfReach.row) {
                expected[kOutOfReach.column - 1] = '^';
            }
            expected.erase(expected.find_last_not_of(' ') + 1);
            EXPECT_EQ(g.row(r), expected) << "row " << r;
        }
        EXPECT_EQ(g.row(21), c.row21);
        EXPECT_EQ(g.row(22), kPromptRow);
    }
}

TEST(SkiGame, TheFinishColumnChoosesTheMessage) {
    const std::string great = "GREAT RUN!! WOW!";
    const std::string notBad = "NOT BAD. NOT SO GOOD, EITHER.";
    struct Case {
        int finalColumn;
        std::string stepKeys;  // steps without a key follow
        std::string row21;
        std::string row22;
    };
    const Case cases[] = {
        {14, repeated('A', 6), blanks(13) + ":_[]_", "NOT BAD. ANOTHER TRY? (Y/N)R."},
        // The message never fits on row 21, wherever the last mark left the cursor.
        {14, repeated('A', 7) + repeated('x', 13) + "L", blanks(12) + "\\ _[]_",
         "NOT BAD. ANOTHER TRY? (Y/N)R."},
        {15, repeated('A', 5), blanks(14) + ":[]_", kPromptRow},
        {16, repeated('A', 4), blanks(14) + "_:" + great, kPromptRow},
        {16, repeated('A', 5) + repeated('x', 15) + "L", blanks(14) + "\\" + great, kPromptRow},
        {17, repeated('A', 3), blanks(14) + "_[:" + great, kPromptRow},
        {17, repeated('A', 2) + repeated('x', 18) + "A", blanks(14) + "_[]/" + great, kPromptRow},
        {18, repeated('A', 2), blanks(14) + "_[]:", kPromptRow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.finalColumn) + " after " + c.stepKeys);
        SkiGame g;
        g.layOut({});
        g.playOnce("s" + c.stepKeys);
        EXPECT_EQ(g.row(21), c.row21);
        EXPECT_EQ(g.row(22), c.row22);
        EXPECT_EQ(g.platform.elapsed(), (kBeforeStartWait + 21 * kStep + kFinish) * kUnit);
    }
}

TEST(SkiGame, ThePromptTakesOnlyCapitalYAndN) {
    SkiGame g;
    g.layOut({{{6, 20}}, {{4, 20}}});
    int titles = 0;
    bool titleShown = false;
    std::optional<Screen> secondTitle;
    g.watch([&] {
        const bool shown = g.row(7).starts_with("THE SKI VACATION");
        titles += shown && !titleShown;
        titleShown = shown;
        if (titles == 2 && !secondTitle) {
            secondTitle = g.console.screen();
        }
    });
    g.platform.type("s", Due::Now);
    g.platform.type("yn\r");
    g.platform.pressScan(scan::Up);
    g.platform.type("Y");
    // The second try starts on its own: its start wait sees no key.
    g.platform.type("ynN");
    g.play();
    EXPECT_EQ(g.platform.scriptLeft(), 0u);
    EXPECT_EQ(titles, 2);
    EXPECT_EQ(g.draws, 4 * kTreeCount);
    // The new try's title stands on a cleared screen.
    ASSERT_TRUE(secondTitle);
    for (int r : {1, 5, 6, 21, 22}) {
        EXPECT_EQ(screenRow(*secondTitle, r), "") << r;
    }
    // The screen shows the second try alone.
    EXPECT_EQ(g.row(4), blanks(19) + "CRASH!");
    EXPECT_EQ(g.row(5), blanks(6) + "^");
    EXPECT_EQ(g.row(6), "");
    EXPECT_EQ(g.row(22), kPromptRow);
}

TEST(SkiGame, EveryRunLaysOutTheSameTreesForTheSameTry) {
    SkiGame g;
    // The trees of each try, as drawn before the hut.
    std::vector<std::string> layouts;
    bool hutShown = false;
    auto recordLayouts = [&] {
        const bool shown = g.row(21).find("_[]_") != std::string::npos;
        if (shown && !hutShown) {
            layouts.push_back(screenRows(g.console.screen(), 1, 20));
        }
        hutShown = shown;
    };
    g.watch(recordLayouts);
    g.platform.type("YN");
    g.play();
    g.program.restartProgram();
    g.watch(recordLayouts);  // the restart put the driver's own hook back
    g.platform.type("N");
    g.play();
    ASSERT_EQ(layouts.size(), 3u);
    EXPECT_EQ(layouts[2], layouts[0]);
    EXPECT_NE(layouts[1], layouts[0]);
    for (const std::string& layout : layouts) {
        const auto trees = std::count(layout.begin(), layout.end(), '^');
        EXPECT_GE(trees, 40);  // 50 trees, a few sharing a cell
        EXPECT_LE(trees, kTreeCount);
        // Row 20 and column 40 stay clear.
        std::istringstream rows(layout);
        std::string text;
        for (int r = 1; std::getline(rows, text); ++r) {
            EXPECT_LT(text.size(), r == 20 ? 1u : std::size_t{kTextColumns}) << "row " << r;
        }
    }
}

TEST(SkiGame, F10LeavesTheGameMidRun) {
    SkiGame g;
    g.layOut({});
    g.platform.type("s", Due::Now);
    g.platform.pressAt((kBeforeStartWait + 5 * kStep + 10) * kUnit, scanKey(scan::F10));
    EXPECT_THROW(g.play(), HotkeyFired);
    EXPECT_EQ(g.program.hotkeyState(), HotkeyState::Fired);
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(g.at(r, 20), ':') << r;
    }
    EXPECT_EQ(g.at(7, 20), ' ');
    EXPECT_LT(g.platform.elapsed(), (kBeforeStartWait + 6 * kStep) * kUnit);
}

}  // namespace
}  // namespace talmiro
