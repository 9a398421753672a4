// The program in an 80x24 pseudo-terminal that acts as a terminal honouring xterm's request to
// resize: the program must ask for 25 rows before it draws, and when the terminal took that
// size, ask for the old size back when it ends. A terminal that ignores the request is asked
// nothing at the end. tmux, which the whole-run check uses, ignores the request, so this side
// needs a terminal of its own.
//
// Usage: terminal_growth_check PATH-TO-PROGRAM
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string kAskFor25Rows = "\x1b[8;25;80t";
const std::string kAskFor24Rows = "\x1b[8;24;80t";

struct Run {
    pid_t pid = -1;
    int terminal = -1;
    std::string output;
};

[[noreturn]] void fail(const std::string& why, const Run& run) {
    std::fprintf(stderr, "FAIL: %s\n--- the program wrote %zu bytes:\n", why.c_str(),
                 run.output.size());
    for (unsigned char c : run.output) {
        if (c == 0x1b) {
            std::fputs("\\e", stderr);
        } else if (c < 0x20) {
            std::fprintf(stderr, "\\x%02x", c);
        } else {
            std::fputc(c, stderr);
        }
    }
    std::fputc('\n', stderr);
    if (run.pid > 0) {
        kill(run.pid, SIGKILL);
    }
    std::exit(1);
}

Run start(const char* program) {
    Run run;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    run.pid = forkpty(&run.terminal, nullptr, nullptr, &size);
    if (run.pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (run.pid == 0) {
        setenv("TERM", "xterm", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        execl(program, program, "--display=terminal", "--pause-unit=0",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return run;
}

// Reads what the program writes until `wanted` stands in it (true), or for the whole time
// (false). The program's end ends the reading too.
bool readUntil(Run& run, const std::string& wanted, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (wanted.empty() || run.output.find(wanted) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fd{run.terminal, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char bytes[4096];
        const ssize_t n = read(run.terminal, bytes, sizeof bytes);
        if (n <= 0) {
            return false;  // the program has ended and closed the terminal
        }
        run.output.append(bytes, static_cast<std::size_t>(n));
    }
    return true;
}

void resizeTo(const Run& run, unsigned short rows) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = 80;
    // The kernel tells the program with SIGWINCH, as when a real terminal changes its size.
    ioctl(run.terminal, TIOCSWINSZ, &size);
}

void endWithCtrlC(Run& run) {
    if (write(run.terminal, "\x03", 1) != 1) {
        fail("cannot type Ctrl+C", run);
    }
    readUntil(run, "", std::chrono::seconds(10));
    int status = 0;
    if (waitpid(run.pid, &status, 0) != run.pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.pid = -1;
        fail("the program did not end with status 0 after Ctrl+C", run);
    }
    run.pid = -1;
    close(run.terminal);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: terminal_growth_check PATH-TO-PROGRAM\n");
        return 2;
    }
    using namespace std::chrono_literals;

    // A terminal that takes the size asked for.
    Run taken = start(argv[1]);
    if (!readUntil(taken, kAskFor25Rows, 10s)) {
        fail("no request for 25 rows", taken);
    }
    if (taken.output.find("TALMIRO") < taken.output.find(kAskFor25Rows)) {
        fail("the title was drawn before the request", taken);
    }
    resizeTo(taken, 25);
    if (!readUntil(taken, "TALMIRO", 10s)) {
        fail("no title screen after growing", taken);
    }
    taken.output.clear();
    endWithCtrlC(taken);
    if (taken.output.find(kAskFor24Rows) == std::string::npos) {
        fail("the terminal was not asked for its old size back", taken);
    }

    // A terminal that stays 80x24: the 24-row view, and nothing asked at the end.
    Run kept = start(argv[1]);
    if (!readUntil(kept, "PLEASE PRESS <T> TO START", 10s)) {
        fail("no title screen at 80x24", kept);
    }
    kept.output.clear();
    endWithCtrlC(kept);
    if (kept.output.find("\x1b[8;") != std::string::npos) {
        fail("a terminal that kept its size was asked for another", kept);
    }
    std::puts("PASS");
    return 0;
}
