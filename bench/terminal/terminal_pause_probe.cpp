// Pauses through the real terminal display, timed from inside the program and from outside it.
//
// The probe runs the terminal backend in a child process on a pseudo-terminal it opens itself.
// The child changes one cell and pauses, again and again; each pause begins with the console
// bringing the screen up to date, so the bytes of each change reach the terminal at the start of
// a pause. The parent timestamps their arrival (from outside), the child its own pause calls
// (from inside). With --reference the child only sleeps to absolute deadlines and writes one
// byte at each: what the machine's clock and wake-ups allow at best.
//
// Usage: terminal_pause_probe [--nice=N] [--reference] COUNTS:REPEAT|start:REPEAT...
// ("start" is the ski game's start wait: 10,000 polls, each followed by a one-count pause;
// "separate" the same as 10,000 separate polls and pauses.)
// Prints one line per pause length: counts, nominal ms, median ratio measured/nominal from
// outside and from inside, the worst ratio from outside, and the median share of a core the
// child took (its processor time between the bursts, read from /proc).
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/exact_wait.h"
#include "platform/signal_pipe.h"
#include "platform/terminal/terminal_platform.h"
#include "probe_console.h"

namespace {

using namespace talmiro;
using Seconds = std::chrono::duration<double>;

struct Length {
    long long counts;
    int repeat;
    // The ski game's start wait: up to `counts` polls, each followed by a one-count pause.
    bool startWait = false;
    // The same as that many separate polls and pauses, as the start wait was made before.
    bool separately = false;
};

constexpr double kUnit_s = 50e-6;

// The child: the measured pauses, then the inside timings down `report`.
[[noreturn]] void runChild(const std::vector<Length>& lengths, bool reference, int niceness,
                           int report) {
    if (niceness != 0) {
        setpriority(PRIO_PROCESS, 0, niceness);
    }
    std::vector<double> inside;
    if (reference) {
        useFineTimerSlack();  // as the terminal display does when it opens
        Instant at = Clock::now() + std::chrono::milliseconds(100);
        auto sleepTo = [](Instant t) {
            const auto ns = t.time_since_epoch().count();
            timespec ts{static_cast<time_t>(ns / 1'000'000'000),
                        static_cast<long>(ns % 1'000'000'000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
            }
        };
        sleepTo(at);
        for (const Length& length : lengths) {
            for (int r = 0; r < length.repeat; ++r) {
                [[maybe_unused]] ssize_t w = ::write(STDOUT_FILENO, "x", 1);
                const Instant from = Clock::now();
                at += std::chrono::nanoseconds(static_cast<long long>(length.counts * 50'000));
                sleepTo(at);
                inside.push_back(Seconds(Clock::now() - from).count());
            }
        }
        [[maybe_unused]] ssize_t w = ::write(STDOUT_FILENO, "x", 1);
    } else {
        SignalPipe signals;
        std::string error;
        if (!signals.install(error)) {
            _exit(2);
        }
        auto platform = makeTerminalPlatform(signals, error);
        if (!platform) {
            _exit(2);
        }
        Console console(*platform);
        console.openConsole();
        bench::ChangingCell change(console);
        change();
        console.pause(2000);  // settles the terminal before the first measured pause
        for (const Length& length : lengths) {
            for (int r = 0; r < length.repeat; ++r) {
                change();
                const Instant from = Clock::now();
                if (length.separately || length.startWait) {
                    bench::waitForKeyCounts(console, length.counts, length.separately);
                } else {
                    console.pause(length.counts);
                }
                inside.push_back(Seconds(Clock::now() - from).count());
            }
        }
        change();
        console.closeConsole();
    }
    [[maybe_unused]] ssize_t w =
        ::write(report, inside.data(), static_cast<ssize_t>(inside.size() * sizeof(double)));
    _exit(0);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    bool reference = false;
    int niceness = 0;
    std::vector<Length> lengths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--reference") {
            reference = true;
        } else if (arg.rfind("--nice=", 0) == 0) {
            niceness = std::atoi(arg.c_str() + 7);
        } else {
            Length length{};
            if (std::sscanf(arg.c_str(), "start:%d", &length.repeat) == 1 ||
                std::sscanf(arg.c_str(), "separate:%d", &length.repeat) == 1) {
                length.counts = 10000;
                length.startWait = true;
                length.separately = arg[0] == 's' && arg[1] == 'e';
            } else if (std::sscanf(arg.c_str(), "%lld:%d", &length.counts, &length.repeat) != 2) {
                std::fprintf(stderr,
                             "usage: %s [--nice=N] [--reference] "
                             "COUNTS:REPEAT|start:REPEAT|separate:REPEAT...\n",
                             argv[0]);
                return 2;
            }
            lengths.push_back(length);
        }
    }
    int report[2];
    if (pipe(report) != 0) {
        return 1;
    }
    setenv("TERM", "xterm-256color", 1);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        std::perror("forkpty");
        return 1;
    }
    if (child == 0) {
        close(report[0]);
        runChild(lengths, reference, niceness, report[1]);
    }
    close(report[1]);

    // Bursts of output: a gap of more than 5 ms starts a new one. The terminal is read without
    // sleeping, so that no wake-up of the watcher's own shifts the times it takes.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::vector<Instant> bursts;
    // The child's processor time at each burst, from outside.
    std::vector<double> cpuAtBurst;
    const std::string schedstat = "/proc/" + std::to_string(child) + "/schedstat";
    auto childCpu = [&schedstat] {
        double ns = 0;
        if (FILE* file = std::fopen(schedstat.c_str(), "r")) {
            if (std::fscanf(file, "%lf", &ns) != 1) {
                ns = 0;
            }
            std::fclose(file);
        }
        return ns / 1e9;
    };
    Instant last{};
    char bytes[4096];
    while (true) {
        const ssize_t got = ::read(master, bytes, sizeof bytes);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        const Instant now = Clock::now();
        if (bursts.empty() || now - last > std::chrono::milliseconds(5)) {
            bursts.push_back(now);
            cpuAtBurst.push_back(childCpu());
        }
        last = now;
    }
    std::vector<double> inside;
    double value = 0;
    while (::read(report[0], &value, sizeof value) == sizeof value) {
        inside.push_back(value);
    }
    int status = 0;
    waitpid(child, &status, 0);

    std::size_t pauses = 0;
    for (const Length& length : lengths) {
        pauses += length.repeat;
    }
    if (inside.size() != pauses || bursts.size() < pauses + 1) {
        std::fprintf(stderr, "probe: %zu pauses timed inside, %zu bursts seen, %zu expected\n",
                     inside.size(), bursts.size(), pauses);
        return 1;
    }
    // The last pauses + 1 bursts are the starts of the pauses and the change after the last.
    const std::size_t first = bursts.size() - pauses - 1;
    std::size_t k = 0;
    for (const Length& length : lengths) {
        const double nominal = length.counts * kUnit_s;
        std::vector<double> outside;
        std::vector<double> in;
        std::vector<double> cpuShare;
        for (int r = 0; r < length.repeat; ++r, ++k) {
            const double took = Seconds(bursts[first + k + 1] - bursts[first + k]).count();
            outside.push_back(took / nominal);
            in.push_back(inside[k] / nominal);
            cpuShare.push_back((cpuAtBurst[first + k + 1] - cpuAtBurst[first + k]) / took);
        }
        std::printf("%s%lld %.3f %.6f %.6f %.6f %.4f\n",
                    length.separately  ? "separate:"
                    : length.startWait ? "start:"
                                       : "",
                    length.counts, nominal * 1000, median(outside), median(in),
                    *std::max_element(outside.begin(), outside.end()), 100 * median(cpuShare));
    }
    return 0;
}
