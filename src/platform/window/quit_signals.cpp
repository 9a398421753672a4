/*
 * Carries a signal from the handler through a pipe to a watcher thread, which calls the wake
 * function, while a flag holds the request for takeRequest. The state is global because a handler
 * receives no object. The pipe and the watcher are set up before the handlers, and the destructor
 * restores the handlers before it stops the watcher and closes the pipe.
 */
#include "platform/window/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace talmiro {

namespace {

constexpr std::array<int, 3> kQuitSignals = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> g_requested{false};
std::atomic<bool> g_stopping{false};
int g_pipe[2] = {-1, -1};
std::array<struct sigaction, 3> g_previous{};

void onQuitSignal(int) {
    // write may change errno, and the interrupted code may be about to read its own value.
    const int savedErrno = errno;
    // Raised before the byte is written, so whoever is woken by it finds the request already
    // there.
    g_requested.store(true);
    const char byte = 'q';
    // The pipe never blocks: when it is full the watcher has wake-ups enough.
    [[maybe_unused]] ssize_t written = write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> wake) : wake_(std::move(wake)) {
    if (pipe(g_pipe) != 0) {
        // Without a pipe the handlers stay as they were and installed() remains false.
        return;
    }
    for (int fd : g_pipe) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // Only the write end is non-blocking; the watcher relies on read to sleep.
    fcntl(g_pipe[1], F_SETFL, fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    g_requested.store(false);
    g_stopping.store(false);
    watcher_ = std::thread([this] { watch(); });

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
        sigaction(kQuitSignals[i], &action, &g_previous[i]);
    }
    installed_ = true;
}

QuitSignals::~QuitSignals() {
    if (installed_) {
        for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
            sigaction(kQuitSignals[i], &g_previous[i], nullptr);
        }
    }
    if (watcher_.joinable()) {
        g_stopping.store(true);
        const char byte = 's';
        // Blocking is fine here: the watcher drains the pipe until it sees the stop flag.
        while (write(g_pipe[1], &byte, 1) < 0 && errno == EINTR) {
        }
        watcher_.join();
    }
    for (int& fd : g_pipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

bool QuitSignals::takeRequest() {
    // Reads and clears in one step, so a signal arriving meanwhile is not lost. Several signals
    // before a call count as one request.
    return g_requested.exchange(false);
}

void QuitSignals::watch() {
    char byte = 0;
    while (true) {
        const ssize_t got = read(g_pipe[0], &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || g_stopping.load()) {
            return;
        }
        wake_();
    }
}

}  // namespace talmiro
