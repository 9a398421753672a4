/*
 * Plays the introduction from its first page to the cleared screen and checks what was shown, what
 * was typed and how long it waited. A platform that records the pictures lets the main test look
 * for the expected screens in their order, although the program has moved on by then. Two more
 * tests send keys at set times to see that typing during a pause does not answer the prompt after
 * it, and that F10 leaves the introduction at once.
 */
#include "lessons/introduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "lesson_fixture.h"

namespace talmiro {
namespace {

using Due = HeadlessPlatform::Due;
using testing::screenShowing;
using testing::screenText;
using namespace std::chrono_literals;

// Keeps every distinct picture the console hands to the display, in order.
class RecordingPlatform : public HeadlessPlatform {
public:
    // Compares with the last picture kept, so repeated presents of an unchanged screen add
    // nothing, while a picture that comes back later is kept again. The base class is called first
    // and keeps doing its own part.
    void present(const Screen& screen) override {
        HeadlessPlatform::present(screen);
        std::string text = screenText(screen);
        if (shown.empty() || shown.back() != text) {
            shown.push_back(std::move(text));
        }
    }
    std::vector<std::string> shown;
};

struct IntroductionTest : ::testing::Test, testing::StartedProgramOn<RecordingPlatform> {};

const std::string kContinue = "PRESS <RETURN> TO CONTINUE ...";

const std::string kRootsFirstPart = screenShowing({
    {1, "TREES AND FLOWERS HAVE ROOTS."},
    {3, "WORDS HAVE ROOTS, TOO."},
    {5, "SOME WORDS ALSO HAVE OTHER PARTS, FOR"},
    {6, "EXAMPLE SUFFIXES AND PREFIXES."},
    {8, "THIS EXERCISE IS ABOUT THESE PARTS."},
});

// Repeats the first part above, because the rest of the page is added below it without clearing
// the screen.
const std::string kRootsScreen = screenShowing({
    {1, "TREES AND FLOWERS HAVE ROOTS."},
    {3, "WORDS HAVE ROOTS, TOO."},
    {5, "SOME WORDS ALSO HAVE OTHER PARTS, FOR"},
    {6, "EXAMPLE SUFFIXES AND PREFIXES."},
    {8, "THIS EXERCISE IS ABOUT THESE PARTS."},
    {12, "THE WORD <PREFIX> IS AN EXAMPLE OF A"},
    {13, "PREFIX. IT IS REALLY < PRE + FIX >, AND"},
    {14, "IN THIS EXAMPLE, FIX IS THE ROOT WORD "},
    {15, "MEANING PUT OR PLACE. PRE IS A PREFIX "},
    {16, "MEANING BEFORE."},
    {17, "THE WORD <PREFIX> MEANS <PUT BEFORE, "},
    {18, "PLACE BEFORE>."},
    {21, kContinue},
    {22, "? "},
});

const std::string kTaskScreen = screenShowing({
    {3, "IN THIS EXERCISE YOU WILL LOOK"},
    {4, "AT A WORD AND DECIDE IF IT HAS"},
    {5, "A PREFIX, A SUFFIX OR NEITHER."},
    {19, kContinue},
    {20, "? "},
});

const std::string kAffixExamplesScreen = screenShowing({
    {3, "HERE ARE SOME EXAMPLES:"},
    {5, "SUFFIXES"},
    {7, " ES    - PLURAL SUFFIX"},
    {8, " ING   - PROGRESSIVE TENSE SUFFIX"},
    {9, " LY    - ADVERB SUFFIX"},
    {10, " EST   - SUPERLATIVE ADJECTIVE SUFFIX"},
    {13, "PREFIXES"},
    {15, " RE    - PREFIX MEANING AGAIN"},
    {16, " SUB   - PREFIX MEANING UNDER"},
    {17, " TRANS - PREFIX MEANING ACROSS"},
    {19, kContinue},
    {20, "? "},
});

const std::string kWordExamplesScreen = screenShowing({
    {3, "EXAMPLES:"},
    {5, "  QUICK  +  EST = QUICKEST"},
    {6, "  root  +  suffix"},
    {10, "   RE   +  CALL  =  RECALL"},
    {11, " prefix  +  root"},
    {19, kContinue},
    {20, "? "},
});

// The sentence is longer than the 40 columns: RETU ends at column 40, and the remaining letters go
// to the next row.
const std::string kReadyScreen = screenShowing({
    {10, "PRESS A NUMBER (0-5) AND THEN PRESS RETU"},
    {11, "RN."},
    {14, "  READY ..."},
});

const std::string kSetScreen = screenShowing({
    {10, "PRESS A NUMBER (0-5) AND THEN PRESS RETU"},
    {11, "RN."},
    {14, "  READY ..."},
    {16, "     SET ..."},
});

// Four screens ask for a reply, which matches the four lines typed. One prompt more would throw
// ScriptExhausted, and one less would leave a line in the script.
TEST_F(IntroductionTest, ShowsItsScreensInOrderAndTakesAnyReply) {
    // Empty and non-empty replies alike move on.
    for (const char* reply : {"", "NO", "G", "  x, y"}) {
        platform.typeLine(reply);
    }
    runIntroduction(console);

    const std::vector<std::string> expected = {
        kRootsFirstPart,     kRootsScreen, kTaskScreen, kAffixExamplesScreen,
        kWordExamplesScreen, kReadyScreen, kSetScreen,
    };
    // Each search starts just after the previous find. Half-drawn pictures in between are passed
    // over, but a screen shown too early or left out makes the search fail.
    auto from = platform.shown.begin();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto found = std::find(from, platform.shown.end(), expected[i]);
        ASSERT_NE(found, platform.shown.end()) << "screen " << i << " not shown in order:\n"
                                               << expected[i];
        from = found + 1;
    }
    // Screen 5 waits for no key and is cleared at the end.
    EXPECT_EQ(platform.scriptLeft(), 0u);
    EXPECT_EQ(screen(), screenShowing({}));
    EXPECT_EQ(console.cursorRow(), 1);
    EXPECT_EQ(console.cursorColumn(), 1);
    // The only waits: two pauses of 90000 counts and two of 60000.
    EXPECT_EQ(platform.elapsed(), (2 * 90000 + 2 * 60000) * console.pauseUnit());
}

// Both Returns arrive before the first prompt is up. ScriptExhausted with that prompt still on the
// screen shows that neither answered it, and the empty key queue that they were thrown away and
// not kept for later.
TEST_F(IntroductionTest, KeysTypedDuringThePausesDoNotPassTheFirstPrompt) {
    platform.typeAt(1s, "\r");
    platform.typeAt(6s, "x\r");
    EXPECT_THROW(runIntroduction(console), ScriptExhausted);
    EXPECT_EQ(screen(), kRootsScreen);
    EXPECT_EQ(console.waitingKeys(), 0u);
}

// At 5s the second part of the page has not been printed. The exception ends the introduction
// there and leaves the screen as it was, without the clearing that a full run does.
TEST_F(IntroductionTest, F10DuringThePausesLeavesTheIntroduction) {
    platform.pressAt(5s, scanKey(scan::F10));
    EXPECT_THROW(runIntroduction(console), HotkeyFired);
    EXPECT_EQ(program.hotkeyState(), HotkeyState::Fired);
    EXPECT_EQ(screen(), kRootsFirstPart);
}

}  // namespace
}  // namespace talmiro
