// The Linux tools the real displays wait with, as the wait policy (console/wait_policy.h)
// tells them to: an absolute clock sleep, a spin on the clock, an absolute timer for poll(2)
// sets, and the thread's timer slack.
#pragma once

#include <chrono>

#include "console/platform.h"

namespace talmiro {

// Linux lets a sleep end up to 50 us late by default, as much as a whole pause count; a pause of
// single counts would then run at half speed. One microsecond of slack keeps counts exact. It is
// the calling thread's (and that of threads it starts later): the display calls it on the
// program thread when it opens.
void useFineTimerSlack();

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
