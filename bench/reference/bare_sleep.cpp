// The reference for the ski game's start wait: 10,000 sleeps of 50 us to absolute deadlines,
// with the timer slack the program sets, and nothing else. Prints the processor time as a share
// of the wall time, in percent.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>

int main() {
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    const timespec start = at;
    for (int i = 0; i < 10000; ++i) {
        at.tv_nsec += 50'000;
        if (at.tv_nsec >= 1'000'000'000) {
            at.tv_nsec -= 1'000'000'000;
            ++at.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
        }
    }
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double wall = (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("%.2f\n", 100 * cpu / wall);
    return 0;
}
