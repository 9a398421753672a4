// How a display waits for input until a deadline: one policy for every backend.
//
// The console gives each wait an absolute deadline (the end of a pause's count, say); a backend
// asks this policy, again and again until it returns Done or input comes, what to do next with
// the tools it has. The waits that watch for input all end late by some share of their length:
// poll(2) and the waits built on it by about 0.1 % (0.5 % for a process of lower priority),
// whatever timer slack the program sets, a browser's timers by a millisecond or more. An
// absolute timer ends at its instant plus the kernel's wake-up, tens of microseconds, after a
// long sleep up to 110 us here. So a wait of a few milliseconds or more sleeps to a little before
// its deadline and reads the clock for the rest; a shorter one only sleeps, so that a run of
// short waits costs no spinning, and a wait without a deadline costs nothing at all.
#pragma once

#include <chrono>
#include <optional>

#include "console/platform.h"

namespace talmiro {

// From this length on a wait to the caller's deadline ends with a spin.
inline constexpr auto kSpinFrom = std::chrono::milliseconds(2);
// How long before its deadline such a wait stops sleeping: more than a wake-up takes here after
// a long sleep (40-110 us, measured).
inline constexpr auto kSpinLead = std::chrono::microseconds(200);
// A browser's timers are no finer than this once nested (the page hands shorter sleeps back at
// once), and its events (keys) run only while the program sleeps: a shorter wait lets them in
// at least this often.
inline constexpr auto kPageTimerGrain = std::chrono::milliseconds(4);
inline constexpr auto kPageLongestWithoutEvents = std::chrono::milliseconds(1);

// The wait for input a backend has.
enum class InputWait {
    // poll(2) with an absolute timer (a timerfd) in its set: ends at the timer's instant.
    AbsoluteTimer,
    // A timeout in whole milliseconds that may end late by a share of its length (SDL's wait for
    // events); shorter stretches are slept with an absolute clock sleep.
    WholeMilliseconds,
    // The page's sleep, which a key ends early; its timers have kPageTimerGrain, and it cannot
    // sleep exactly to an instant.
    PageTimer,
};

struct WaitStep {
    enum class Kind {
        Done,        // the wake-up instant has come
        UntilInput,  // wait for input with no end
        InputUntil,  // wait for input until `until` (WholeMilliseconds: for `timeout_ms`)
        LetInputIn,  // PageTimer: a sleep of nothing, so that the page's events run
        Sleep,       // sleep to `until` without watching for input
        Spin,        // read the clock until `until` (PageTimer: looking for input between reads)
    };
    Kind kind = Kind::Done;
    Instant until{};
    int timeout_ms = 0;

    friend bool operator==(const WaitStep&, const WaitStep&) = default;
};

// Where a backend's wait stands. `deadline` is the caller's, kept exactly; `ownWake` is one of
// the backend's own (a drawing held back to the frame rate, the end of a bell, an escape
// sequence's time-out), which needs no such care. `began` is when the backend's waitForInput
// began; `inputLetIn` when a PageTimer wait last let the page's events run.
struct WaitState {
    Instant began;
    Instant now;
    std::optional<Instant> deadline;
    std::optional<Instant> ownWake;
    Instant inputLetIn{};
};

// The next step of a wait.
//
// AbsoluteTimer: a wait of kSpinFrom or more sleeps to kSpinLead before its deadline and spins
// the rest. WholeMilliseconds: timeouts of a little less than what is left (less kSpinLead,
// from kSpinFrom on), as long as a millisecond is left, then an exact sleep to the instant
// (already within a wake-up of it, so no spin). PageTimer: the page's sleep when at least its grain
// is left, else looks at the clock, letting the page's events in at least every
// kPageLongestWithoutEvents.
WaitStep nextWaitStep(InputWait wait, const WaitState& state);

}  // namespace talmiro
