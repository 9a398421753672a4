/*
 * Turns signals into flags and a wake-up byte that ordinary code can pick up. The handler sets a
 * process-wide flag and then writes to the pipe; take() empties the pipe and then collects the
 * flags. install() and uninstall() also look after the signal mask, including a hold begun before
 * the handlers existed.
 */
#include "platform/signal_pipe.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace talmiro {

namespace {

std::atomic<bool> gQuitCaught{false};
std::atomic<bool> gResizeCaught{false};
std::atomic<int> gWakeFd{-1};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "signal handlers need lock-free flags");

extern "C" void onSignal(int number) {
    // The write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    if (number == SIGWINCH) {
        gResizeCaught.store(true);
    } else {
        gQuitCaught.store(true);
    }
    const int fd = gWakeFd.load();
    if (fd >= 0) {
        const char byte = 0;
        // A full pipe already holds a wake-up, so a failed write loses nothing.
        [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

void SignalPipe::releaseHeld() {
    if (held_) {
        held_ = false;
        sigprocmask(SIG_SETMASK, &maskBeforeHold_, nullptr);
    }
}

bool SignalPipe::install(std::string& error) {
    if (installed_) {
        return true;
    }
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = std::string("talmiro: cannot make a pipe for signals: ") + std::strerror(errno);
        return false;
    }
    readFd_ = fds[0];
    writeFd_ = fds[1];
    quitCaught_ = &gQuitCaught;
    resizeCaught_ = &gResizeCaught;
    // Cleared while held signals are still pending; they reach the handler at the unblocking
    // below, so the clearing cannot lose them.
    gQuitCaught.store(false);
    gResizeCaught.store(false);
    gWakeFd.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int number : kSignals) {
        // Blocks the other answered signals while one is being handled, so the handler does not
        // interrupt itself.
        sigaddset(&action.sa_mask, number);
    }
    action.sa_flags = SA_RESTART;
    for (int k = 0; k < 4; ++k) {
        sigaction(kSignals[k], &action, &previous_[k]);
    }
    // A program started with these signals blocked would never see them, and the hold kept
    // them back until now: the handlers are in place, so whatever came meanwhile is taken at
    // once.
    sigprocmask(SIG_UNBLOCK, &action.sa_mask, &previousMask_);
    // The mask just read already contains the hold's own blocks; uninstall() must restore the one
    // from before it.
    if (held_) {
        previousMask_ = maskBeforeHold_;
        held_ = false;
    }
    installed_ = true;
    return true;
}

void SignalPipe::uninstall() {
    if (!installed_) {
        return;
    }
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    for (int k = 0; k < 4; ++k) {
        sigaction(kSignals[k], &previous_[k], nullptr);
    }
    // Withdrawn before the pipe is closed, or a handler could write to a closed or reused
    // descriptor.
    gWakeFd.store(-1);
    ::close(writeFd_);
    ::close(readFd_);
    readFd_ = -1;
    writeFd_ = -1;
    installed_ = false;
}

void SignalPipe::drain() {
    char bytes[64];
    while (readFd_ >= 0 && ::read(readFd_, bytes, sizeof bytes) > 0) {
    }
}

void SignalPipe::poke() {
    const int fd = writeFd_;
    if (fd >= 0) {
        const char byte = 0;
        [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
    }
}

SignalPipe::Caught SignalPipe::take() {
    // The pipe is emptied before the flags are read. The other way round, a signal arriving in
    // between would lose its byte and leave its flag set with nothing to wake the next wait.
    drain();
    Caught caught;
    if (installed_) {
        caught.quit = quitCaught_->exchange(false);
        caught.resize = resizeCaught_->exchange(false);
    }
    return caught;
}

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    addQuitSignals(&held);
    sigaddset(&held, SIGWINCH);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
}

SignalsHeld::~SignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace talmiro
