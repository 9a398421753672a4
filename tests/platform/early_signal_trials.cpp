// Starts the program again and again and ends each start with SIGTERM, SIGINT or SIGHUP at a
// random moment of its first 300 ms: every run must end with status 0 (the loader's moment
// aside, below) and, in a terminal, give the terminal back as it found it.
//
// Usage: early_signal_trials PROGRAM terminal|window TRIALS [SEED|- [LONGEST-DELAY-MS]]
// The terminal runs get a pseudo-terminal each; the window runs use $DISPLAY. A shorter longest
// delay looks closely at the program's first moments; "-" draws a seed.
//
// The program is started the way a shell starts it: the signals not blocked and with their
// default actions, so a signal that comes before the program has taken them over ends it
// unhandled, and the trial shows it. The clock of a trial starts once the program has replaced
// the child (its exec has succeeded), so no signal ever lands in this harness's own code
// between fork and exec.
//
// One moment belongs to no program: after the exec, the system's loader links the program to
// its libraries before any code of the program's own runs, and a signal then ends it as it
// would end any program. The harness stops the program at the trial's moment and looks where
// it stands: a trial whose signal met it before the program could hold the signals (seen in the
// kernel's map of the process while the loader links it; after that, while no quit signal is
// blocked or caught yet, from where its next instruction is, see beforeItCouldHoldTheSignals)
// may end by that signal; it is counted apart, and must still leave the terminal as it was.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::mutex gForking;

struct Trial {
    int signal;
    std::chrono::microseconds delay;
};

struct Outcome {
    bool ok = true;
    std::string problem;
    // Ended by its signal, sent while the loader was still linking the program.
    bool endedWhileLinked = false;
};

const char* signalName(int signal) {
    return signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP";
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag;
}

// Everything the child needs is made before fork: after it, only async-signal-safe calls.
struct Launch {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<char*> argv;
    std::vector<char*> envp;

    void seal() {
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
};

// The signals the trials send.
const int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// In the child: the signals as a shell would leave them, then the program. `execStatus` is
// closed by a successful exec; a failed one writes its errno there first.
[[noreturn]] void execProgram(const Launch& launch, int execStatus) {
    for (int signal : kQuitSignals) {
        ::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(launch.argv[0], launch.argv.data(), launch.envp.data());
    const int error = errno;
    [[maybe_unused]] ssize_t written = ::write(execStatus, &error, sizeof error);
    _exit(127);
}

// In the parent: waits until the child's exec has closed `execStatus`. Empty when it has; the
// child's problem when it ended before, having written its errno.
std::string waitForExec(int execStatus) {
    int error = 0;
    size_t got = 0;
    while (got < sizeof error) {
        const ssize_t n =
            ::read(execStatus, reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const std::string problem =
                std::string("cannot learn whether the program started: ") + std::strerror(errno);
            ::close(execStatus);
            return problem;
        }
        got += static_cast<size_t>(n);
    }
    ::close(execStatus);
    if (got == 0) {
        return "";
    }
    return got == sizeof error ? std::string("cannot start the program: ") + std::strerror(error)
                               : std::string("cannot set up the program's terminal");
}

// The whole of a file in /proc; empty when it cannot be read.
std::string procFile(pid_t pid, const char* name) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return "";
    }
    std::string text;
    char buffer[8192];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return n < 0 ? "" : text;
}

// Whether the system's loader is still linking process `pid`, seen in its map: the program's
// own first code runs only once the loader has mapped the C library and let go of its cache of
// library places. A map that cannot be read says no, so that a doubt never excuses a trial.
bool mapSaysLinking(pid_t pid) {
    const std::string maps = procFile(pid, "maps");
    return !maps.empty() && (maps.find("/libc.so") == std::string::npos ||
                             maps.find("/ld.so.cache") != std::string::npos);
}

// Where stopped process `pid` stands, told by the objects its code comes from.
struct Place {
    enum Object { Other, Loader, CLibrary, Program };
    Object at = Other;         // of the next instruction
    Object returnsTo = Other;  // of the word on top of the stack: the caller, at a function's start
};

// The stopped process's place, from /proc: its next instruction and stack pointer (the last two
// fields of /proc/PID/syscall), the word on its stack, and its map.
Place placeOf(pid_t pid) {
    Place place;
    const std::string syscall = procFile(pid, "syscall");
    const size_t last = syscall.find_last_of(' ');
    const size_t before = last == std::string::npos ? last : syscall.find_last_of(' ', last - 1);
    if (before == std::string::npos) {
        return place;
    }
    const unsigned long long pc = std::strtoull(syscall.c_str() + last + 1, nullptr, 16);
    const unsigned long long sp = std::strtoull(syscall.c_str() + before + 1, nullptr, 16);
    unsigned long long top = 0;
    const std::string memPath = "/proc/" + std::to_string(pid) + "/mem";
    const int mem = ::open(memPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (mem >= 0) {
        if (::pread(mem, &top, sizeof top, static_cast<off_t>(sp)) != sizeof top) {
            top = 0;
        }
        ::close(mem);
    }
    char exe[4096];
    const std::string exePath = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t exeLength = ::readlink(exePath.c_str(), exe, sizeof exe - 1);
    const std::string program =
        exeLength > 0 ? std::string(exe, static_cast<size_t>(exeLength)) : "";
    const std::string maps = procFile(pid, "maps");
    size_t at = 0;
    while (at < maps.size()) {
        size_t end = maps.find('\n', at);
        if (end == std::string::npos) {
            end = maps.size();
        }
        const std::string line = maps.substr(at, end - at);
        at = end + 1;
        // "START-END PERMS OFFSET DEVICE INODE PATH"
        unsigned long long from = 0;
        unsigned long long to = 0;
        char perms[5] = {};
        const size_t slash = line.find('/');
        if (std::sscanf(line.c_str(), "%llx-%llx %4s", &from, &to, perms) != 3 || perms[2] != 'x' ||
            slash == std::string::npos) {
            continue;
        }
        const std::string path = line.substr(slash);
        const std::string name = path.substr(path.rfind('/') + 1);
        Place::Object object = Place::Other;
        if (path == program) {
            object = Place::Program;
        } else if (name.rfind("ld-", 0) == 0 && name.find(".so") != std::string::npos) {
            object = Place::Loader;
        } else if (name.rfind("libc.so", 0) == 0) {
            object = Place::CLibrary;
        }
        if (pc >= from && pc < to) {
            place.at = object;
        }
        if (top >= from && top < to) {
            place.returnsTo = object;
        }
    }
    return place;
}

// Whether stopped process `pid` is still on its way to its first system call about signals,
// past the loader's cache: no quit signal blocked or caught yet, and its next instruction in the
// loader's code, or the first of the program's code the loader has just called, or the first of
// a C library function the program's code has just called. The system may have to bring that
// code into memory before it runs, and a signal meanwhile meets the process before that
// instruction, before the program can hold any signal.
bool beforeItCouldHoldTheSignals(pid_t pid) {
    const std::string status = procFile(pid, "status");
    for (const char* field : {"\nSigBlk:", "\nSigCgt:"}) {
        const size_t found = status.find(field);
        if (found == std::string::npos) {
            return false;
        }
        const unsigned long long mask =
            std::strtoull(status.c_str() + found + std::strlen(field), nullptr, 16);
        for (int signal : kQuitSignals) {
            if (mask & (1ULL << (signal - 1))) {
                return false;
            }
        }
    }
    const Place place = placeOf(pid);
    return place.at == Place::Loader ||
           (place.at == Place::Program && place.returnsTo == Place::Loader) ||
           (place.at == Place::CLibrary && place.returnsTo == Place::Program);
}

// Reads whatever the program wrote to its terminal, so that it never blocks on a full one.
void drain(int fd) {
    char buffer[4096];
    while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
    }
}

Outcome runTrial(const Launch& launch, bool terminal, const Trial& trial) {
    Outcome outcome;
    int master = -1;
    termios initial{};
    pid_t pid;
    // Made and its writing end closed here while no other trial forks, so that only this
    // trial's child ever holds that end.
    int execStatus[2] = {-1, -1};
    if (terminal) {
        winsize size{};
        size.ws_row = 30;
        size.ws_col = 90;
        {
            // No other trial's child may inherit this terminal before it is closed on exec.
            std::lock_guard<std::mutex> lock(gForking);
            int slave = -1;
            if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
                return {false, std::string("cannot make a terminal: ") + std::strerror(errno)};
            }
            // The modes as the program will find them (a pty starts cooked, with echo), read
            // before the program runs: read after the fork, they may already be its own.
            tcgetattr(slave, &initial);
            fcntl(master, F_SETFD, FD_CLOEXEC);
            if (pipe2(execStatus, O_CLOEXEC) != 0) {
                close(master);
                close(slave);
                return {false, std::string("cannot make a pipe: ") + std::strerror(errno)};
            }
            pid = fork();
            if (pid == 0) {
                close(master);
                close(execStatus[0]);
                if (login_tty(slave) != 0) {
                    // Shorter than an errno: the parent tells the two apart.
                    const char problem = 1;
                    [[maybe_unused]] ssize_t written = ::write(execStatus[1], &problem, 1);
                    _exit(126);
                }
                execProgram(launch, execStatus[1]);
            }
            close(slave);
            close(execStatus[1]);
        }
        if (pid > 0) {
            fcntl(master, F_SETFL, O_NONBLOCK);
        }
    } else {
        std::lock_guard<std::mutex> lock(gForking);
        if (pipe2(execStatus, O_CLOEXEC) != 0) {
            return {false, std::string("cannot make a pipe: ") + std::strerror(errno)};
        }
        pid = fork();
        if (pid == 0) {
            close(execStatus[0]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            if (null > 1) {
                close(null);
            }
            execProgram(launch, execStatus[1]);
        }
        close(execStatus[1]);
    }
    if (pid < 0) {
        close(execStatus[0]);
        if (master >= 0) {
            close(master);
        }
        return {false, std::string("cannot start: ") + std::strerror(errno)};
    }
    if (const std::string problem = waitForExec(execStatus[0]); !problem.empty()) {
        waitpid(pid, nullptr, 0);
        if (master >= 0) {
            close(master);
        }
        return {false, problem};
    }
    const Clock::time_point start = Clock::now();
    const Clock::time_point signalAt = start + trial.delay;
    while (Clock::now() < signalAt) {
        drain(master);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(signalAt - Clock::now());
        pollfd p{master, POLLIN, 0};
        poll(&p, master >= 0 ? 1 : 0, static_cast<int>(std::clamp<long long>(left.count(), 0, 5)));
    }
    // Stopped, the program stands still while the harness looks where it is; the signal then
    // meets it at that very place once it goes on.
    int status = 0;
    kill(pid, SIGSTOP);
    pid_t stopped;
    while ((stopped = waitpid(pid, &status, WUNTRACED)) < 0 && errno == EINTR) {
    }
    const bool endedAlready = stopped == pid && !WIFSTOPPED(status);
    const bool linking = !endedAlready && (mapSaysLinking(pid) || beforeItCouldHoldTheSignals(pid));
    if (!endedAlready) {
        kill(pid, trial.signal);
        kill(pid, SIGCONT);
    }
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(15);
    while (!endedAlready) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (Clock::now() > giveUp) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            outcome = {false, "did not end within 15 s"};
            break;
        }
        drain(master);
        pollfd p{master, POLLIN, 0};
        poll(&p, master >= 0 ? 1 : 0, 2);
    }
    if (outcome.ok) {
        if (WIFSIGNALED(status) && WTERMSIG(status) == trial.signal && linking) {
            outcome.endedWhileLinked = true;
        } else if (WIFSIGNALED(status)) {
            outcome = {false, std::string("killed by ") + strsignal(WTERMSIG(status))};
        } else if (WEXITSTATUS(status) != 0) {
            outcome = {false, "exit status " + std::to_string(WEXITSTATUS(status))};
        }
    }
    if (terminal) {
        termios after{};
        if (outcome.ok && (tcgetattr(master, &after) != 0 || !sameModes(initial, after))) {
            outcome = {false, "the terminal was not given back in the modes it had"};
        }
        close(master);
    }
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s PROGRAM terminal|window TRIALS [SEED|- [LONGEST-DELAY-MS]]\n",
                     argv[0]);
        return 2;
    }
    const bool terminal = std::strcmp(argv[2], "terminal") == 0;
    const int trials = std::atoi(argv[3]);
    const unsigned seed = argc > 4 && std::strcmp(argv[4], "-") != 0
                              ? static_cast<unsigned>(std::atoi(argv[4]))
                              : static_cast<unsigned>(std::random_device{}());
    const int longestDelayMs = argc > 5 ? std::max(0, std::atoi(argv[5])) : 300;

    // The harness itself is long linked: a check that says otherwise cannot be trusted here.
    if (mapSaysLinking(getpid())) {
        std::fprintf(stderr, "%s: cannot tell from /proc when a program has been linked\n",
                     argv[0]);
        return 2;
    }

    Launch launch;
    launch.args = {argv[1], std::string("--display=") + (terminal ? "terminal" : "window"),
                   "--windowed"};
    if (terminal) {
        launch.args.pop_back();
        launch.env.push_back("TERM=xterm");
        launch.env.push_back("LC_ALL=C.UTF-8");
    } else {
        const char* display = std::getenv("DISPLAY");
        launch.env.push_back(std::string("DISPLAY=") + (display ? display : ""));
        launch.env.push_back("SDL_AUDIODRIVER=dummy");
    }
    if (const char* path = std::getenv("PATH")) {
        launch.env.push_back(std::string("PATH=") + path);
    }
    launch.seal();

    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(0, longestDelayMs * 1000);
    std::vector<Trial> plan;
    for (int k = 0; k < trials; ++k) {
        plan.push_back({kQuitSignals[k % 3], std::chrono::microseconds(delay_us(random))});
    }

    // Several starts at once keep the run short; each trial is on its own.
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::atomic<int> endedWhileLinked{0};
    std::mutex out;
    auto worker = [&] {
        for (int k = next++; k < trials; k = next++) {
            const Outcome outcome = runTrial(launch, terminal, plan[k]);
            if (outcome.endedWhileLinked) {
                ++endedWhileLinked;
            }
            if (!outcome.ok) {
                ++failed;
                std::lock_guard<std::mutex> lock(out);
                std::printf("trial %d: %s after %.3f ms: %s\n", k, signalName(plan[k].signal),
                            plan[k].delay.count() / 1000.0, outcome.problem.c_str());
            }
        }
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back(worker);
    }
    for (auto& w : workers) {
        w.join();
    }
    const int linked = endedWhileLinked.load();
    std::printf("%s: %d of %d trials ended with status 0%s", argv[2],
                trials - failed.load() - linked, trials,
                terminal ? " and the terminal given back" : "");
    if (linked > 0) {
        std::printf(
            "; %d, signalled while the loader was still linking the program, ended by "
            "the signal%s",
            linked, terminal ? " with the terminal untouched" : "");
    }
    std::printf(" (signals within %d ms, seed %u)\n", longestDelayMs, seed);
    return failed.load() == 0 ? 0 : 1;
}
