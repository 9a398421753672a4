// The ski game's start wait through the real window, timed from outside the process.
//
// The probe runs the window backend in a child: it changes the screen's first cell, waits as
// the ski game's start wait does (10,000 polls, each followed by a pause of one count: 500 ms),
// and changes the cell again, over and over. The parent reads that cell back from the X server
// in a loop without sleeping, takes the moment each change shows as the outside clock, and
// reads the child's processor time (all its threads, from /proc) at each change. With
// --separately the child makes the 10,000 polls and pauses one by one, as the start wait was
// made before it became one wait.
//
// Usage: window_start_wait_probe [--separately] [--nice=N] REPEAT   (needs $DISPLAY)
// Prints: nominal ms, the median and worst ratio measured/nominal, the median share of a core.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/signal_pipe.h"
#include "platform/window/window_platform.h"
#include "probe_console.h"
#include "x_cell_reader.h"

namespace {

using namespace talmiro;
using Seconds = std::chrono::duration<double>;

constexpr long long kPolls = 10000;
constexpr double kNominal_s = kPolls * 50e-6;

[[noreturn]] void runChild(int repeat, bool separately, int niceness, const std::string& title) {
    if (niceness != 0) {
        setpriority(PRIO_PROCESS, 0, niceness);
    }
    SignalPipe signals;
    std::string error;
    if (!signals.install(error)) {
        _exit(2);
    }
    WindowOptions options;
    options.windowed = true;
    options.title = title;
    auto platform = makeWindowPlatform(options, signals, error);
    if (!platform) {
        std::fprintf(stderr, "%s\n", error.c_str());
        _exit(2);
    }
    Console console(*platform);
    console.openConsole();
    bench::ChangingCell change(console);
    change();
    console.pause(40000);  // the parent finds the window meanwhile
    for (int r = 0; r < repeat; ++r) {
        change();
        bench::waitForKeyCounts(console, kPolls, separately);
    }
    change();
    console.pause(4000);
    console.closeConsole();
    _exit(0);
}

// The child's processor time so far, all threads, in seconds.
double processorTime(pid_t pid) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    double ns = 0;
    if (DIR* tasks = opendir(folder.c_str())) {
        while (const dirent* task = readdir(tasks)) {
            if (task->d_name[0] == '.') {
                continue;
            }
            if (FILE* file =
                    std::fopen((folder + "/" + task->d_name + "/schedstat").c_str(), "r")) {
                double value = 0;
                if (std::fscanf(file, "%lf", &value) == 1) {
                    ns += value;
                }
                std::fclose(file);
            }
        }
        closedir(tasks);
    }
    return ns / 1e9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    bool separately = false;
    int niceness = 0;
    int repeat = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--separately") {
            separately = true;
        } else if (arg.rfind("--nice=", 0) == 0) {
            niceness = std::atoi(arg.c_str() + 7);
        } else {
            repeat = std::atoi(arg.c_str());
        }
    }
    if (repeat <= 0) {
        std::fprintf(stderr, "usage: %s [--separately] [--nice=N] REPEAT\n", argv[0]);
        return 2;
    }
    const std::string title = "start-wait-probe-" + std::to_string(getpid());
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        runChild(repeat, separately, niceness, title);
    }
    XCellReader reader;
    if (!reader.open(title, std::chrono::seconds(20))) {
        std::fprintf(stderr, "probe: the window did not appear\n");
        kill(child, SIGKILL);
        return 1;
    }
    std::vector<Clock::time_point> changes;
    std::vector<double> cpu;
    unsigned long long last = reader.firstCell();
    while (waitpid(child, nullptr, WNOHANG) == 0) {
        const unsigned long long look = reader.firstCell();
        if (look != 0 && look != last) {
            changes.push_back(Clock::now());
            cpu.push_back(processorTime(child));
            last = look;
        }
    }
    // The last repeat + 1 changes are the starts of the waits and the change after the last.
    if (changes.size() < static_cast<std::size_t>(repeat) + 1) {
        std::fprintf(stderr, "probe: %zu changes seen, %d expected\n", changes.size(), repeat + 1);
        return 1;
    }
    const std::size_t first = changes.size() - repeat - 1;
    std::vector<double> ratio;
    std::vector<double> share;
    for (int r = 0; r < repeat; ++r) {
        const double took = Seconds(changes[first + r + 1] - changes[first + r]).count();
        ratio.push_back(took / kNominal_s);
        share.push_back((cpu[first + r + 1] - cpu[first + r]) / took);
    }
    std::printf("%.3f %.6f %.6f %.4f\n", kNominal_s * 1000, median(ratio),
                *std::max_element(ratio.begin(), ratio.end()), 100 * median(share));
    return 0;
}
