// Waiting to a deadline on the steady clock as exactly as the machine allows.
//
// poll(2) and the waits built on it let a timeout end late by about 0.1 % of its length (0.5 %
// for a process of lower priority), whatever timer slack the program sets; an absolute
// clock_nanosleep and a timerfd end at their deadline, plus the time the kernel takes to wake
// the process (tens of microseconds). So the real displays wait for input with an absolute timer,
// and a wait of a few milliseconds or more ends its last stretch on the clock, without sleeping;
// shorter waits (the ski game's start wait is ten thousand of 50 us) only sleep, and a wait
// without a deadline costs nothing at all.
#pragma once

#include <chrono>

#include "console/platform.h"

namespace talmiro {

// From this length on a wait ends with a spin.
inline constexpr auto kSpinFrom = std::chrono::milliseconds(2);
// How long before its deadline such a wait stops sleeping: more than a wake-up takes here after
// a long sleep (40-110 us, measured).
inline constexpr auto kSpinLead = std::chrono::microseconds(200);

// When the sleeping part of a wait from `now` to `deadline` ends.
Instant sleepEnd(Instant now, Instant deadline);

// Sleeps to `at` with an absolute clock_nanosleep.
void sleepUntil(Instant at);

// Reads the clock until it reaches `at`.
void spinUntil(Instant at);

// A timerfd on the steady clock, for poll(2) sets: readable once the instant it was armed for
// has come.
class DeadlineTimer {
public:
    DeadlineTimer();
    ~DeadlineTimer();
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    // -1 when the system gave no timer; the waits then fall back on poll's own timeout.
    int fd() const { return fd_; }
    void arm(Instant at);
    void disarm();
    // Takes the expiry after the fd was readable.
    void clear();

private:
    int fd_ = -1;
    bool armed_ = false;
};

}  // namespace talmiro
