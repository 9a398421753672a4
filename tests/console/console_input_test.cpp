#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/headless_console.h"

namespace talmiro {
namespace {

using Due = HeadlessPlatform::Due;
using testing::HeadlessConsole;
using namespace std::chrono_literals;

struct HotkeyFiredForTest {};

TEST(LineInput, EditingKeys) {
    struct Case {
        const char* name;
        std::vector<KeyPress> keys;  // Enter is added
        std::string stored;
        std::string shown;  // row 5 after the input, trimmed
    };
    const KeyPress bs = charKey('\b');
    const KeyPress left = scanKey(scan::Left);
    const KeyPress esc = charKey('\x1b');
    const std::vector<Case> cases = {
        {"plain", {charKey('A'), charKey('B')}, "AB", "? AB"},
        {"backspace removes the last character", {charKey('A'), charKey('B'), bs}, "A", "? A"},
        {"left arrow edits like backspace", {charKey('A'), charKey('B'), left}, "A", "? A"},
        {"backspace on an empty line does nothing", {bs, bs, charKey('C')}, "C", "? C"},
        {"esc removes everything", {charKey('A'), charKey('B'), esc, charKey('Z')}, "Z", "? Z"},
        {"a key without a character appends code 0",
         {scanKey(scan::Up), charKey('Q')},
         std::string("\0Q", 2),
         std::string("? \0Q", 4)},
    };
    for (const Case& c : cases) {
        HeadlessConsole h;
        h.console.moveCursor(5, 1);
        for (const KeyPress& k : c.keys) {
            h.platform.press(k);
        }
        h.platform.press(charKey('\r'));
        std::string line = "untouched";
        h.console.readLine("", line);
        EXPECT_EQ(line, c.stored) << c.name;
        EXPECT_EQ(h.row(5), c.shown) << c.name;
        EXPECT_EQ(h.console.cursorRow(), 6) << c.name;
        EXPECT_EQ(h.console.cursorColumn(), 1) << c.name;
        EXPECT_EQ(h.console.screen().markRow, 0) << c.name;
    }
}

// With the capitals setting, letters reach both line input and key polling as capitals, shown
// and stored so; what is not a small letter (digits, controls, keys without a character, the
// hotkey) arrives untouched.
TEST(Capitals, EveryTypedLetterArrivesAsItsCapital) {
    ConsoleSettings settings;
    settings.capitals = true;
    HeadlessConsole h(settings);
    h.console.armHotkey();
    h.console.moveCursor(5, 1);
    h.platform.type("anna.03 \x84z");
    h.platform.pressScan(scan::F10);
    h.platform.type("\r");
    std::string line;
    h.console.readLine("", line);
    EXPECT_EQ(line, "ANNA.03 \x8EZ");
    EXPECT_EQ(h.row(5), "? ANNA.03 \x8EZ");
    EXPECT_TRUE(h.console.takeHotkey());

    h.platform.type("q\x01", HeadlessPlatform::Due::Now);
    h.platform.press(KeyPress{0, scan::F1, 0}, HeadlessPlatform::Due::Now);
    EXPECT_EQ(h.console.pollKey(), "Q");
    EXPECT_EQ(h.console.pollKey(), "\x01");
    EXPECT_EQ(h.console.pollKey(), std::string("\0", 1) + static_cast<char>(scan::F1));
}

TEST(LineInput, BackspaceStepsBackAcrossARowBoundary) {
    HeadlessConsole h;
    h.console.moveCursor(5, 1);
    h.platform.type(std::string(39, 'x') + "yz\b\b\b\r");
    std::string line;
    h.console.readLine("", line);  // "? " takes columns 1 and 2
    EXPECT_EQ(line, std::string(38, 'x'));
    EXPECT_EQ(h.row(5), "? " + std::string(38, 'x'));
    EXPECT_EQ(h.row(6), "");
}

TEST(LineInput, TheLineHoldsAtMost255Characters) {
    HeadlessConsole h;
    h.console.moveCursor(1, 1);
    h.platform.type(std::string(255, 'a') + "bc\r");
    std::string line;
    h.console.readLine("", line);
    EXPECT_EQ(line, std::string(255, 'a'));
    // Editing keys still work on a full line.
    h.platform.type(std::string(255, 'a') + "b\bc\r");
    h.console.readLine("", line);
    EXPECT_EQ(line, std::string(254, 'a') + "c");
}

TEST(LineInput, PromptWrapsWithoutTheFitRuleAndTheCellIsMarked) {
    HeadlessConsole h;
    h.console.moveCursor(21, 30);
    h.platform.type("\r");
    std::string line;
    h.console.readLine("YOUR CHOICE: ", line);
    EXPECT_EQ(h.row(21), std::string(29, ' ') + "YOUR CHOICE");
    EXPECT_EQ(h.row(22), ": ?");
    // While waiting, the cursor cell was shown with every pixel c as 3 - c.
    const Screen& shown = h.platform.lastPresented();
    EXPECT_EQ(shown.markRow, 22);
    EXPECT_EQ(shown.markColumn, 5);
    EXPECT_EQ(shown.shownPixel(4 * 8, 21 * 8), 3);
    EXPECT_EQ(shown.pixel(4 * 8, 21 * 8), 0);
}

TEST(LineInput, ReadNumberAndReadLineStoreTheParsedItem) {
    HeadlessConsole h;
    h.platform.typeLine(" 2.5x");
    double number = -1;
    h.console.readNumber("", number);
    EXPECT_DOUBLE_EQ(number, 2.5);
    h.platform.typeLine("  OPA ");
    std::string text;
    h.console.readLine("", text);
    EXPECT_EQ(text, "OPA ");
}

TEST(LineInput, TypedControlCharactersHaveTheirPrintingEffect) {
    HeadlessConsole h;
    h.console.moveCursor(3, 1);
    h.platform.type(
        "A\x07"
        "B\r");
    std::string text;
    h.console.readLine("", text);
    EXPECT_EQ(text,
              "A\x07"
              "B");
    EXPECT_EQ(h.row(3), "? AB");
    EXPECT_EQ(h.platform.tones().size(), 1u);
}

TEST(PollKey, TextsOfKeys) {
    HeadlessConsole h;
    h.console.armHotkey();
    EXPECT_EQ(h.console.pollKey(), "");
    h.platform.press(charKey('t'), Due::Now);
    h.platform.pressScan(scan::F10, Due::Now);
    h.platform.pressScan(scan::CtrlF10, Due::Now);
    h.platform.pressScan(scan::Up, Due::Now);
    h.platform.press(charKey('T'), Due::Now);
    EXPECT_EQ(h.console.pollKey(), "t");
    EXPECT_EQ(h.console.pollKey(), std::string("\0H", 2));  // 72 is 'H'
    EXPECT_EQ(h.console.pollKey(), "T");
    EXPECT_EQ(h.console.pollKey(), "");
    EXPECT_TRUE(h.console.takeHotkey());  // both presses count as one
    EXPECT_FALSE(h.console.takeHotkey());
}

TEST(PollKey, BeforeArmingF10IsAnOrdinaryKey) {
    HeadlessConsole h;
    h.platform.pressScan(scan::F10, Due::Now);
    EXPECT_EQ(h.console.pollKey(), std::string("\0D", 2));  // 68 is 'D'
    EXPECT_FALSE(h.console.takeHotkey());
}

TEST(Hotkey, EveryModifierStateIsCaptured) {
    for (std::uint8_t code : {scan::F10, scan::ShiftF10, scan::CtrlF10, scan::AltF10}) {
        HeadlessConsole h;
        h.console.armHotkey();
        h.platform.pressScan(code, Due::Now);
        EXPECT_EQ(h.console.pollKey(), "") << int(code);
        EXPECT_TRUE(h.console.takeHotkey()) << int(code);
    }
}

// A console whose poll hook throws when F10 was recorded, as the driver's does while armed.
struct HookedConsole : HeadlessConsole {
    long long polls = 0;
    HookedConsole() {
        console.armHotkey();
        console.setPollHook([this] {
            ++polls;
            if (console.takeHotkey()) {
                throw HotkeyFiredForTest{};
            }
        });
    }
};

TEST(Hotkey, DuringALineInputTheReplyIsStoredBeforeTheClosingPollPoint) {
    HookedConsole h;
    h.platform.type("AN");
    h.platform.pressScan(scan::F10);
    h.platform.typeLine("NA");
    std::string name = "before";
    EXPECT_THROW(h.console.readLine("", name), HotkeyFiredForTest);
    EXPECT_EQ(name, "ANNA");
    EXPECT_EQ(h.row(1), "? ANNA");  // the F10 press showed nothing
}

TEST(Hotkey, DuringAPauseItIsActedOnAtTheNextCount) {
    HookedConsole h;
    // Count k of the pause begins at k * 50 us; a press at 1000.5 counts fires at count 1001.
    h.platform.pressAt(50025us, scanKey(scan::F10));
    const auto before = h.platform.elapsed();
    EXPECT_THROW(h.console.pause(90000), HotkeyFiredForTest);
    EXPECT_EQ(h.platform.elapsed() - before, 1001 * 50us);
    EXPECT_EQ(h.polls, 1002);
}

TEST(Hotkey, AHookRunOnlyWhenInputCameStillFiresAtTheNextCount) {
    // The driver's hook acts only on input, so it runs at a pause's first count and at the count
    // after each input: presses made mid-count are still acted on at the next count.
    struct Case {
        const char* name;
        std::vector<std::pair<std::chrono::microseconds, KeyPress>> presses;
        bool fires;
        std::chrono::microseconds elapsed;
        long long runs;
    };
    const std::vector<Case> cases = {
        {"no input: one run for the whole pause", {}, false, 90000 * 50us, 1},
        {"F10 at 1000.5 counts", {{50025us, scanKey(scan::F10)}}, true, 1001 * 50us, 2},
        {"a key, then F10 in the same count",
         {{50005us, charKey('a')}, {50040us, scanKey(scan::F10)}},
         true,
         1001 * 50us,
         2},
        {"two keys before F10",
         {{100us, charKey('a')}, {20000us, charKey('b')}, {70010us, scanKey(scan::F10)}},
         true,
         1401 * 50us,
         4},
        {"F10 in the last count: no count left to act on it",
         {{90000 * 50us - 10us, scanKey(scan::F10)}},
         false,
         90000 * 50us,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessConsole h;
        h.console.armHotkey();
        long long runs = 0;
        h.console.setPollHook(
            [&] {
                ++runs;
                if (h.console.takeHotkey()) {
                    throw HotkeyFiredForTest{};
                }
            },
            Console::PollHookRuns::WhenInputCame);
        for (const auto& [at, key] : c.presses) {
            h.platform.pressAt(at, key);
        }
        if (c.fires) {
            EXPECT_THROW(h.console.pause(90000), HotkeyFiredForTest);
        } else {
            h.console.pause(90000);
        }
        EXPECT_EQ(h.platform.elapsed(), c.elapsed);
        EXPECT_EQ(runs, c.runs);
    }
}

TEST(Hotkey, APressAlreadyMadeIsHonouredAtTheNextConsoleOperation) {
    // F10, then a key, pressed while the program was busy: the press fires before the key is
    // returned, and the key stays waiting.
    HookedConsole h;
    h.platform.pressScan(scan::F10, Due::Now);
    h.platform.press(charKey('N'), Due::Now);
    EXPECT_THROW(h.console.pollKey(), HotkeyFiredForTest);
    EXPECT_EQ(h.console.waitingKeys(), 1u);
    // Screen output and the opening of a line input are poll points too.
    for (auto operation : std::vector<std::function<void(Console&)>>{
             [](Console& c) { c.printText("X"); },
             [](Console& c) { c.clearScreen(); },
             [](Console& c) {
                 std::string reply;
                 c.readLine("NAME", reply);
             },
             [](Console& c) { c.pause(100); },
         }) {
        HookedConsole k;
        k.platform.pressScan(scan::F10, Due::Now);
        EXPECT_THROW(operation(k.console), HotkeyFiredForTest);
        EXPECT_EQ(k.platform.elapsed(), 0us);
        EXPECT_EQ(k.row(1), "");
    }
}

// The speech key, in any Shift, Ctrl or Alt state, never reaches the input: a reply typed
// around it is stored and shown as if it had not been pressed. It says the text the screen set,
// in small letters and UTF-8; nothing once the screen is cleared, nothing with speech off.
TEST(SpeechKey, SaysTheScreensTextAndNeverReachesTheInput) {
    struct Case {
        const char* name;
        bool speech;
        bool clearedBefore;  // clearScreen between setting the text and the reply
        std::vector<std::string> spoken;
    };
    const std::vector<Case> cases = {
        {"speech on",
         true,
         false,
         {"unhappy \u00e9t\u00e9", "unhappy \u00e9t\u00e9", "unhappy \u00e9t\u00e9",
          "unhappy \u00e9t\u00e9"}},
        {"speech off", false, false, {}},
        {"the screen it was set for is gone", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleSettings settings;
        settings.speech = c.speech;
        HeadlessConsole h(settings);
        h.console.setSpokenText("UNHAPPY \x82T\x82");  // PC codes: e acute
        if (c.clearedBefore) {
            h.console.clearScreen();
        }
        h.console.moveCursor(5, 1);
        h.platform.press(charKey('1'));
        for (const int modifiers : {0, int{ModShift}, int{ModCtrl}, int{ModAlt}}) {
            h.platform.press(pcKeyPress(PcKey::F2, static_cast<std::uint8_t>(modifiers)));
        }
        h.platform.press(charKey('2'));
        h.platform.press(charKey('\r'));
        std::string line;
        h.console.readLine("", line);
        EXPECT_EQ(line, "12");
        EXPECT_EQ(h.row(5), "? 12");
        EXPECT_EQ(h.platform.spoken(), c.spoken);
    }
}

TEST(Pause, CountsAreExactAndTakeNoRealTime) {
    HookedConsole h;
    h.console.pause(0);
    EXPECT_EQ(h.polls, 0);
    EXPECT_EQ(h.platform.elapsed(), 0us);
    h.console.pause(90000);
    EXPECT_EQ(h.polls, 90000);
    EXPECT_EQ(h.platform.elapsed(), 90000 * 50us);
    // Keys arriving during a pause are queued, and every count still runs its poll point.
    h.platform.typeAt(100us, "ab");
    h.platform.typeAt(700us, "c");
    h.console.pause(25000);
    EXPECT_EQ(h.polls, 115000);
    EXPECT_EQ(h.platform.elapsed(), 115000 * 50us);
    EXPECT_EQ(h.console.waitingKeys(), 3u);
}

TEST(Pause, AZeroUnitMakesPausesInstantButKeepsThePollPoints) {
    HeadlessPlatform platform;
    Console console(platform, ConsoleSettings{std::chrono::microseconds(0)});
    console.openConsole();
    long long polls = 0;
    console.setPollHook([&] { ++polls; });
    console.pause(25000);
    EXPECT_EQ(polls, 25000);
    EXPECT_EQ(platform.elapsed(), 0us);
}

TEST(Quit, AQuitRequestUnwindsAWaitingOperation) {
    HeadlessConsole h;
    h.platform.type("AB");
    h.platform.requestQuit();
    std::string line = "x";
    EXPECT_THROW(h.console.readLine("", line), QuitRequested);
    EXPECT_EQ(line, "x");
    h.platform.quitAt(1000us);
    EXPECT_THROW(h.console.pause(1000), QuitRequested);
}

TEST(Headless, WaitingWithAnEmptyScriptFailsWithTheScreen) {
    HeadlessConsole h;
    h.console.moveCursor(2, 1);
    h.console.printText("WAITING HERE");
    std::string line;
    try {
        h.console.readLine("", line);
        ADD_FAILURE() << "no deadlock reported";
    } catch (const ScriptExhausted& e) {
        EXPECT_NE(std::string(e.what()).find("WAITING HERE"), std::string::npos);
    }
}

}  // namespace
}  // namespace talmiro
