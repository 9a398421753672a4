// Starts the program again and again and ends each start with SIGTERM, SIGINT or SIGHUP at a
// random moment of its first 300 ms: every run must end with status 0 and, in a terminal, give
// the terminal back as it found it.
//
// Usage: early_signal_trials PROGRAM terminal|window TRIALS [SEED]
// The terminal runs get a pseudo-terminal each; the window runs use $DISPLAY.
//
// The clock of a trial starts when its process is made. The signals are blocked from then until
// the program takes them over (it unblocks them once its handlers are in place), because the
// dynamic loader's first milliseconds belong to no program: a signal there would kill any
// program, and the trial would measure the loader. Blocked, it waits for the program instead.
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

[[noreturn]] void execBlocked(const Launch& launch) {
    execve(launch.argv[0], launch.argv.data(), launch.envp.data());
    _exit(127);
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
            pid = fork();
            if (pid == 0) {
                close(master);
                if (login_tty(slave) != 0) {
                    _exit(126);
                }
                execBlocked(launch);
            }
            close(slave);
        }
        if (pid > 0) {
            fcntl(master, F_SETFL, O_NONBLOCK);
        }
    } else {
        std::lock_guard<std::mutex> lock(gForking);
        pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            execBlocked(launch);
        }
    }
    if (pid < 0) {
        return {false, std::string("cannot start: ") + std::strerror(errno)};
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
    kill(pid, trial.signal);
    int status = 0;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(15);
    while (true) {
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
        if (WIFSIGNALED(status)) {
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
        std::fprintf(stderr, "usage: %s PROGRAM terminal|window TRIALS [SEED]\n", argv[0]);
        return 2;
    }
    const bool terminal = std::strcmp(argv[2], "terminal") == 0;
    const int trials = std::atoi(argv[3]);
    const unsigned seed = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4]))
                                   : static_cast<unsigned>(std::random_device{}());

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

    // The signals stay blocked in this process and so in every child from its first moment
    // (see above); the program unblocks them once its handlers are in place.
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);

    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(0, 300'000);
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    std::vector<Trial> plan;
    for (int k = 0; k < trials; ++k) {
        plan.push_back({signals[k % 3], std::chrono::microseconds(delay_us(random))});
    }

    // Several starts at once keep the run short; each trial is on its own.
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::mutex out;
    auto worker = [&] {
        for (int k = next++; k < trials; k = next++) {
            const Outcome outcome = runTrial(launch, terminal, plan[k]);
            if (!outcome.ok) {
                ++failed;
                std::lock_guard<std::mutex> lock(out);
                std::printf("trial %d: %s after %.1f ms: %s\n", k, signalName(plan[k].signal),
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
    std::printf("%s: %d of %d trials ended with status 0%s (seed %u)\n", argv[2],
                trials - failed.load(), trials, terminal ? " and the terminal given back" : "",
                seed);
    return failed.load() == 0 ? 0 : 1;
}
