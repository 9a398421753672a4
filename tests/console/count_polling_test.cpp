// pollKeyEachCount against the loop it stands for ("up to N times: pollKey, and when no key
// came, pause(1)"), run on two consoles over the same script: every key, F10 press and quit
// request must be seen at the same count, at the same virtual time, with the same keys left
// waiting and, for a hook run at every count, the same hook runs in the same order.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/headless_console.h"

namespace talmiro {
namespace {

using Due = HeadlessPlatform::Due;
using testing::HeadlessConsole;
using namespace std::chrono_literals;

constexpr auto kUnit = 50us;

struct HotkeyFiredForTest {};

struct Press {
    std::chrono::microseconds at;
    std::optional<KeyPress> key;  // none: a request to quit
};

// What an observer can tell about one run.
struct Outcome {
    std::string returned;
    std::string ended;  // "returned", "hotkey" or "quit"
    std::chrono::microseconds elapsed{};
    std::vector<std::string> keysLeft;
    // Each hook run: the virtual time and the keys waiting then.
    std::vector<std::pair<long long, std::size_t>> hookRuns;
    long long hotkeysSeen = 0;
};

std::string shown(const std::string& key) {
    if (key.size() == 2 && key[0] == '\0') {
        return "scan " + std::to_string(static_cast<unsigned char>(key[1]));
    }
    return key;
}

Outcome run(const std::vector<Press>& presses, long long counts, bool arm,
            Console::PollHookRuns runs, bool asOneWait, std::vector<KeyPress> waiting = {}) {
    HeadlessConsole h;
    if (arm) {
        h.console.armHotkey();
    }
    Outcome outcome;
    h.console.setPollHook(
        [&] {
            outcome.hookRuns.emplace_back(h.platform.elapsed().count(), h.console.waitingKeys());
            if (h.console.takeHotkey()) {
                ++outcome.hotkeysSeen;
                throw HotkeyFiredForTest{};
            }
        },
        runs);
    for (const KeyPress& key : waiting) {
        h.platform.press(key, Due::Now);
    }
    for (const Press& press : presses) {
        if (press.key) {
            h.platform.pressAt(press.at, *press.key);
        } else {
            h.platform.quitAt(press.at);
        }
    }
    const auto before = h.platform.elapsed();
    try {
        if (asOneWait) {
            outcome.returned = h.console.pollKeyEachCount(counts);
        } else {
            for (long long poll = 0; poll < counts; ++poll) {
                outcome.returned = h.console.pollKey();
                if (!outcome.returned.empty()) {
                    break;
                }
                h.console.pause(1);
            }
        }
        outcome.ended = "returned";
    } catch (const HotkeyFiredForTest&) {
        outcome.ended = "hotkey";
    } catch (const QuitRequested&) {
        outcome.ended = "quit";
    }
    outcome.elapsed = h.platform.elapsed() - before;
    h.console.setPollHook(nullptr);
    // Whatever is due by the end of the longest run is waiting now.
    h.console.pause(counts + 10);
    for (std::string key = h.console.pollKey(); !key.empty(); key = h.console.pollKey()) {
        outcome.keysLeft.push_back(shown(key));
    }
    return outcome;
}

struct Case {
    const char* name;
    std::vector<Press> presses;
    std::vector<KeyPress> waiting;  // before the wait begins
    std::string returned;           // pollKeyEachCount's own answer, as the loop gives it
    std::string ended;
    std::chrono::microseconds elapsed;
};

const KeyPress kF10 = scanKey(scan::F10);

std::vector<Case> cases() {
    const auto whole = 10000 * kUnit;
    return {
        {"no key: the whole wait", {}, {}, "", "returned", whole},
        {"a key already waiting: taken by the first poll",
         {},
         {charKey('A')},
         "A",
         "returned",
         0us},
        {"a key mid-count: taken by the next poll",
         {{120us, charKey('A')}},
         {},
         "A",
         "returned",
         150us},
        {"a key at a count's very start: taken by that count's poll",
         {{100us, charKey('L')}},
         {},
         "L",
         "returned",
         100us},
        {"the second of two keys stays waiting",
         {{2010us, charKey('A')}, {2020us, charKey('B')}},
         {},
         "A",
         "returned",
         2050us},
        {"a key in the last count stays waiting for the descent",
         {{whole - 10us, charKey('A')}},
         {},
         "",
         "returned",
         whole},
        {"F10 mid-count: acted on at the next poll", {{1234us, kF10}}, {}, "", "hotkey", 1250us},
        {"F10 and a key in one count: F10 first, the key stays",
         {{1210us, charKey('A')}, {1220us, kF10}},
         {},
         "",
         "hotkey",
         1250us},
        {"F10 in the last count: the wait ends, F10 still recorded",
         {{whole - 5us, kF10}},
         {},
         "",
         "returned",
         whole},
        {"F10 waiting before the wait: the first poll point", {}, {kF10}, "", "hotkey", 0us},
        {"a quit request ends the wait when it comes",
         {{777us, std::nullopt}},
         {},
         "",
         "quit",
         777us},
    };
}

TEST(PollKeyEachCount, SeesEveryInputAtTheSameCountAsTheLoopOfPauses) {
    for (const auto runs :
         {Console::PollHookRuns::WhenInputCame, Console::PollHookRuns::AtEveryCount}) {
        const bool everyCount = runs == Console::PollHookRuns::AtEveryCount;
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(c.name) + (everyCount ? ", hook at every count" : ""));
            const Outcome loop = run(c.presses, 10000, true, runs, false, c.waiting);
            const Outcome wait = run(c.presses, 10000, true, runs, true, c.waiting);
            EXPECT_EQ(wait.returned, c.returned);
            EXPECT_EQ(wait.ended, c.ended);
            EXPECT_EQ(wait.elapsed, c.elapsed);
            EXPECT_EQ(wait.returned, loop.returned);
            EXPECT_EQ(wait.ended, loop.ended);
            EXPECT_EQ(wait.elapsed, loop.elapsed);
            EXPECT_EQ(wait.keysLeft, loop.keysLeft);
            EXPECT_EQ(wait.hotkeysSeen, loop.hotkeysSeen);
            if (everyCount) {
                // Two poll points a poll; those of polls that saw nothing new run in a row on
                // waking, as a pause's do: the same runs, seeing the same keys waiting.
                EXPECT_EQ(wait.hookRuns.size(), loop.hookRuns.size());
                std::vector<std::size_t> waitKeys;
                std::vector<std::size_t> loopKeys;
                for (const auto& [time, keys] : wait.hookRuns) {
                    waitKeys.push_back(keys);
                }
                for (const auto& [time, keys] : loop.hookRuns) {
                    loopKeys.push_back(keys);
                }
                EXPECT_EQ(waitKeys, loopKeys);
                // A run that sees a key waiting does so at the loop's time.
                auto seeingKeys = [](const Outcome& o) {
                    std::vector<std::pair<long long, std::size_t>> runs;
                    for (const auto& hookRun : o.hookRuns) {
                        if (hookRun.second > 0) {
                            runs.push_back(hookRun);
                        }
                    }
                    return runs;
                };
                EXPECT_EQ(seeingKeys(wait), seeingKeys(loop));
            } else {
                // A hook that acts only on input runs once at the start and once per input,
                // not twice per count.
                EXPECT_LE(wait.hookRuns.size(), 2 + 3 * (c.presses.size() + c.waiting.size()));
            }
        }
    }
}

TEST(PollKeyEachCount, AnUnarmedF10IsAnOrdinaryKey) {
    for (const bool asOneWait : {false, true}) {
        const Outcome outcome =
            run({{333us, kF10}}, 10000, false, Console::PollHookRuns::WhenInputCame, asOneWait);
        EXPECT_EQ(shown(outcome.returned), "scan " + std::to_string(scan::F10));
        EXPECT_EQ(outcome.elapsed, 350us);
    }
}

TEST(PollKeyEachCount, NoCountsAndNoUnitAreTheLoopToo) {
    HeadlessConsole h;
    h.platform.type("A", Due::Now);
    EXPECT_EQ(h.console.pollKeyEachCount(0), "");
    EXPECT_EQ(h.platform.elapsed(), 0us);
    EXPECT_EQ(h.console.pollKey(), "A");  // no poll took it

    ConsoleSettings instant;
    instant.pause_unit = 0us;
    HeadlessConsole zero(instant);
    long long hooks = 0;
    zero.console.setPollHook([&] { ++hooks; });
    EXPECT_EQ(zero.console.pollKeyEachCount(500), "");
    EXPECT_EQ(hooks, 1000);
    EXPECT_EQ(zero.platform.elapsed(), 0us);
}

}  // namespace
}  // namespace talmiro
