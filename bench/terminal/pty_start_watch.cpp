// Time from starting a program on a fresh pseudo-terminal until a text appears on it, and the
// program's peak memory by then.
//
// Usage: pty_start_watch TEXT PROGRAM [ARGUMENT...]
// Prints "MILLISECONDS KIB": the time from just before the program is started until TEXT has
// arrived whole, and its peak resident memory (VmHWM) a moment later. The program is then
// ended with SIGTERM.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TEXT PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const std::string text = argv[1];
    setenv("TERM", "xterm-256color", 1);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        std::perror("forkpty");
        return 1;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    // Read without sleeping, so that the watcher's own wake-ups add nothing.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string seen;
    char bytes[4096];
    bool found = false;
    const auto limit = t0 + std::chrono::seconds(10);
    while (!found && std::chrono::steady_clock::now() < limit) {
        const ssize_t got = ::read(master, bytes, sizeof bytes);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        seen.append(bytes, static_cast<std::size_t>(got));
        found = seen.find(text) != std::string::npos;
    }
    const auto t1 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    long hwm = -1;
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            hwm = std::stol(line.substr(6));
        }
    }
    kill(child, SIGTERM);
    // The program gives the terminal back on its way out; its output is drained meanwhile.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) & ~O_NONBLOCK);
    while (::read(master, bytes, sizeof bytes) > 0) {
    }
    waitpid(child, nullptr, 0);
    if (!found) {
        std::fprintf(stderr, "pty_start_watch: \"%s\" never appeared\n", text.c_str());
        return 1;
    }
    std::printf("%.2f %ld\n", std::chrono::duration<double, std::milli>(t1 - t0).count(), hwm);
    return 0;
}
