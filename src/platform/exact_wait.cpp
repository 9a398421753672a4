/*
 * Waits for instants of the steady clock in three ways: by sleeping, by spinning, or through a
 * timer descriptor that a poll can watch.
 */
#include "platform/exact_wait.h"

#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace talmiro {

namespace {

timespec absolute(Instant at) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    // Splits the count into whole seconds and the rest: 2,500,000,000 ns gives 2 s and 500,000,000
    // ns.
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

void useFineTimerSlack() {
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
}

void sleepUntil(Instant at) {
    // The steady clock is CLOCK_MONOTONIC.
    const timespec ts = absolute(at);
    // The deadline is absolute, so a sleep broken by a signal is repeated unchanged without
    // growing longer.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void spinUntil(Instant at) {
    while (Clock::now() < at) {
    }
}

DeadlineTimer::DeadlineTimer() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

DeadlineTimer::~DeadlineTimer() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void DeadlineTimer::arm(Instant at) {
    if (fd_ < 0) {
        return;
    }
    itimerspec value{};
    value.it_value = absolute(at);
    if (value.it_value.tv_sec == 0 && value.it_value.tv_nsec == 0) {
        value.it_value.tv_nsec = 1;  // zero would disarm
    }
    timerfd_settime(fd_, TFD_TIMER_ABSTIME, &value, nullptr);
    // Lets disarm() skip the system call when no timer is set.
    armed_ = true;
}

void DeadlineTimer::disarm() {
    if (fd_ < 0 || !armed_) {
        return;
    }
    const itimerspec value{};
    timerfd_settime(fd_, TFD_TIMER_ABSTIME, &value, nullptr);
    armed_ = false;
}

void DeadlineTimer::clear() {
    std::uint64_t expirations = 0;
    // The descriptor is non-blocking, so this returns at once even if no expiry is pending.
    [[maybe_unused]] const ssize_t got = ::read(fd_, &expirations, sizeof expirations);
    armed_ = false;
}

}  // namespace talmiro
