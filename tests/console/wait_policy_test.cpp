/*
 * Checks nextWaitStep, which picks one step of a wait: sleep, spin, let events in or stop. The
 * first test puts single moments to it, a table row for each rule, with times given as offsets
 * from a fixed kNow. The second plays the backend and feeds each answer back as the new present
 * until Done, to show that the steps add up to the deadline. The tests read no clock and do not
 * sleep, so the machine's speed has no part in the results.
 */
#include "console/wait_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace talmiro {
namespace {

using namespace std::chrono_literals;
using Kind = WaitStep::Kind;
using Us = std::chrono::microseconds;

// Well past the clock's epoch, so the earlier instants made by subtracting sinceBegan and
// sinceInputLetIn stay positive.
const Instant kNow = Instant{} + std::chrono::hours(5);

struct Case {
    const char* rule;
    InputWait wait;
    std::optional<Us> deadline;  // from now
    // A wake-up the caller wants for itself. It can end a step before the deadline does, and no
    // row spins towards it.
    std::optional<Us> ownWake;
    Kind kind;
    std::optional<Us> until;  // from now
    // Non-zero just in the WholeMilliseconds rows that sleep with input, where it is the same span
    // as until: 15 beside 15'000us.
    int timeout_ms = 0;
    Us sinceInputLetIn = 0us;
    // Time already waited. Added to what is left it gives the full length, which decides between
    // short and long: 150us left after 1850us makes 2000us, long, so the timer spins; after 50us
    // it makes 200us, short, so it sleeps again.
    Us sinceBegan = 0us;
};

TEST(WaitPolicy, OneRuleAStep) {
    const InputWait timer = InputWait::AbsoluteTimer;
    const InputWait sdl = InputWait::WholeMilliseconds;
    const InputWait page = InputWait::PageTimer;
    // The lead kept back for spinning is 200us, so 2000us left gives a sleep to 1800us. Whole
    // milliseconds are rounded down after the lead: 2300 less 200 leaves 2100, so 2 ms, but 2100
    // less 200 leaves 1900, so 1 ms.
    const std::vector<Case> cases = {
        {"no deadline: wait for input at no cost", timer, {}, {}, Kind::UntilInput, {}},
        {"the same with a whole-millisecond wait", sdl, {}, {}, Kind::UntilInput, {}},
        {"the same in the page", page, {}, {}, Kind::UntilInput, {}},
        {"a deadline passed or due: done", timer, 0us, {}, Kind::Done, {}},
        {"done whatever the tool", sdl, -5us, {}, Kind::Done, {}},
        {"an own wake-up already due ends the step too", timer, 5000us, 0us, Kind::Done, {}},

        // An absolute timer: short waits sleep to the instant, long ones to a little before.
        {"timer, one count: sleep to the deadline", timer, 50us, {}, Kind::InputUntil, 50us},
        {"timer, just under the spin length: no spin", timer, 1999us, {}, Kind::InputUntil, 1999us},
        {"timer, from the spin length on: stop early", timer, 2000us, {}, Kind::InputUntil, 1800us},
        {"timer, a long pause", timer, 4'500'000us, {}, Kind::InputUntil, 4'499'800us},
        {"timer, a long wait inside its lead: spin to the deadline",
         timer,
         150us,
         {},
         Kind::Spin,
         150us,
         0,
         0us,
         1850us},
        {"timer, a short wait woken early: sleep again",
         timer,
         150us,
         {},
         Kind::InputUntil,
         150us,
         0,
         0us,
         50us},
        {"timer, own wake-up first: sleep to it, no spin", timer, 100'000us, 25'000us,
         Kind::InputUntil, 25'000us},
        {"timer, an own wake-up only: to its instant",
         timer,
         {},
         30'000us,
         Kind::InputUntil,
         30'000us},

        // Whole milliseconds, asked for a little less than what is left.
        {"ms, 100 ms pause: 99 ms, ahead of its 0.8 % lateness",
         sdl,
         100'000us,
         {},
         Kind::InputUntil,
         99'000us,
         99},
        {"ms, 2.3 ms: 2 ms, short of the lead", sdl, 2300us, {}, Kind::InputUntil, 2000us, 2},
        {"ms, under a millisecond: an exact sleep", sdl, 900us, {}, Kind::Sleep, 900us},
        {"ms, one count: an exact sleep, no spin", sdl, 50us, {}, Kind::Sleep, 50us},
        {"ms, 2.1 ms: 1 ms, the lead kept", sdl, 2100us, {}, Kind::InputUntil, 1000us, 1},
        {"ms, the last stretch of a long wait: an exact sleep",
         sdl,
         150us,
         {},
         Kind::Sleep,
         150us,
         0,
         0us,
         100'000us},
        {"ms, own wake-up for a frame: to it, no spin", sdl, 1'000'000us, 16'000us,
         Kind::InputUntil, 15'000us, 15},

        // The page: its timer when there is room, else short looks with the events let in.
        {"page, 500 ms: one sleep", page, 500'000us, {}, Kind::InputUntil, 500'000us},
        {"page, at the grain: a sleep", page, 4000us, {}, Kind::InputUntil, 4000us},
        {"page, under the grain, events let in lately: spin", page, 3000us, {}, Kind::Spin, 1000us},
        {"page, under the grain, events let in long ago: let them in",
         page,
         3000us,
         {},
         Kind::LetInputIn,
         {},
         0,
         1000us},
        {"page, one count: spin to the deadline", page, 50us, {}, Kind::Spin, 50us, 0, 300us},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        std::optional<Instant> deadline;
        std::optional<Instant> ownWake;
        if (c.deadline) {
            deadline = kNow + *c.deadline;
        }
        if (c.ownWake) {
            ownWake = kNow + *c.ownWake;
        }
        const WaitStep got = nextWaitStep(c.wait, WaitState{kNow - c.sinceBegan, kNow, deadline,
                                                            ownWake, kNow - c.sinceInputLetIn});
        EXPECT_EQ(got.kind, c.kind);
        // Rows that expect UntilInput, Done or LetInputIn give no instant, so until is not
        // compared for them.
        if (c.until) {
            EXPECT_EQ(got.until - kNow, *c.until);
        }
        EXPECT_EQ(got.timeout_ms, c.timeout_ms);
    }
}

TEST(WaitPolicy, ALongWaitEndsOnTheDeadlineStepByStep) {
    // Follows the steps as a backend does, each ending exactly when asked (the best case): every
    // tool reaches the deadline and only the last stretch spins.
    for (const InputWait wait :
         {InputWait::AbsoluteTimer, InputWait::WholeMilliseconds, InputWait::PageTimer}) {
        // The lengths lie on both sides of the 2000us spin length, and 2500us is above it yet
        // still under the page's grain.
        for (const Us length : {50us, 1500us, 2500us, 100'000us, 4'500'000us}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(wait)) + ", " +
                         std::to_string(length.count()) + " us");
            const Instant deadline = kNow + length;
            Instant now = kNow;
            Instant letIn = kNow;
            Clock::duration spun{};
            int steps = 0;
            for (;; ++steps) {
                // Turns a policy that stops making progress into a failure instead of a hang.
                ASSERT_LT(steps, 10'000);
                // The start stays kNow while now moves on. If it moved too, the last 200us of a
                // long timer wait would look like a short wait and be slept, not spun.
                const WaitStep s =
                    nextWaitStep(wait, WaitState{kNow, now, deadline, std::nullopt, letIn});
                if (s.kind == Kind::Done) {
                    break;
                }
                ASSERT_NE(s.kind, Kind::UntilInput);
                // Letting input in takes no time here, so only letIn moves; without that the next
                // step would ask for the same again.
                if (s.kind == Kind::LetInputIn) {
                    letIn = now;
                    continue;
                }
                ASSERT_GT(s.until, now);
                ASSERT_LE(s.until, deadline);
                if (s.kind == Kind::Spin) {
                    spun += s.until - now;
                }
                now = s.until;
            }
            EXPECT_EQ(now, deadline);
            // Under the grain the page spins the whole length in slices: 2500us goes as 1000, 1000
            // and 500, with events let in between. Longer waits sleep on its timer.
            if (wait == InputWait::PageTimer) {
                EXPECT_LT(spun, kPageTimerGrain);
            } else if (wait == InputWait::AbsoluteTimer && length >= kSpinFrom) {
                EXPECT_EQ(spun, kSpinLead);
            } else {
                EXPECT_EQ(spun, Clock::duration::zero());
            }
        }
    }
}

}  // namespace
}  // namespace talmiro
