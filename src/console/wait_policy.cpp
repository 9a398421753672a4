/*
 * Decides the next single step of a wait from the kind of wait and a snapshot of the clock. It
 * waits for nothing itself and remembers nothing, so the state must carry a fresh time on each
 * call.
 */
#include "console/wait_policy.h"

#include <algorithm>

namespace talmiro {

namespace {

WaitStep step(WaitStep::Kind kind, Instant until = {}, int timeout_ms = 0) {
    return WaitStep{kind, until, timeout_ms};
}

}  // namespace

WaitStep nextWaitStep(InputWait wait, const WaitState& state) {
    using Kind = WaitStep::Kind;
    const Instant now = state.now;
    std::optional<Instant> wake = state.deadline;
    if (state.ownWake && (!wake || *state.ownWake < *wake)) {
        wake = state.ownWake;
    }
    if (!wake) {
        return step(Kind::UntilInput);
    }
    if (now >= *wake) {
        return step(Kind::Done);
    }
    // False when the state's own wake comes first; only the caller's deadline is worth stopping
    // short for and spinning up to.
    const bool exact = wake == state.deadline;
    switch (wait) {
        case InputWait::AbsoluteTimer: {
            const Instant sleepTo =
                exact && *wake - state.began >= kSpinFrom ? *wake - kSpinLead : *wake;
            // A wait shorter than kSpinFrom has sleepTo equal to the wake time, so it never spins.
            return now < sleepTo ? step(Kind::InputUntil, sleepTo) : step(Kind::Spin, *wake);
        }
        case InputWait::WholeMilliseconds: {
            // Asked for a little less, again as the rest shrinks, so that its lateness never
            // passes the instant; the last stretch under a millisecond is slept exactly.
            const Instant sleepTo = exact && *wake - now >= kSpinFrom ? *wake - kSpinLead : *wake;
            const auto left = sleepTo - now;
            const auto ms =
                std::chrono::floor<std::chrono::milliseconds>(left - left / 128).count();
            if (ms >= 1) {
                // The cap keeps the count within an int.
                const int timeout = static_cast<int>(std::min<long long>(ms, 1'000'000'000));
                return step(Kind::InputUntil, now + std::chrono::milliseconds(timeout), timeout);
            }
            return step(Kind::Sleep, *wake);
        }
        case InputWait::PageTimer:
            if (*wake - now >= kPageTimerGrain) {
                return step(Kind::InputUntil, *wake);
            }
            if (now - state.inputLetIn >= kPageLongestWithoutEvents) {
                return step(Kind::LetInputIn);
            }
            // The spin ends early if input falls due first, so that the next call can return
            // LetInputIn.
            return step(Kind::Spin, std::min(*wake, state.inputLetIn + kPageLongestWithoutEvents));
    }
    return step(Kind::Done);
}

}  // namespace talmiro
