// The signals the program answers: SIGINT, SIGTERM and SIGHUP (end the program the usual way:
// scores saved, display handed back) and SIGWINCH (the terminal changed its size). The handlers
// only set a flag and write a byte into a pipe, so a poll(2) wait on the pipe wakes the moment a
// signal comes. The program holds the quit signals from its own first code on, before any
// library is initialised, takes them over before any display opens and keeps them to the end;
// every display backend reads this one pipe.
#pragma once

#include <signal.h>

#include <atomic>
#include <string>

#include "console/quit_signals.h"

namespace talmiro {

class SignalPipe {
public:
    SignalPipe() = default;
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;
    ~SignalPipe() { uninstall(); }

    // For the process's very first code, before any library's initialisers run: blocks SIGINT,
    // SIGTERM and SIGHUP, so that one that comes before install() waits for the handlers
    // instead of ending the process unhandled. Calls only the system, so it needs no library
    // set up. Compiled into its caller and blocking before it touches any of its own data, so
    // that no page of the program but the caller's has to be brought in first.
    [[gnu::always_inline]] static inline void holdFromStart() {
        sigset_t quit;
        sigemptyset(&quit);
        addQuitSignals(&quit);
        sigset_t before;
        sigprocmask(SIG_BLOCK, &quit, &before);
        if (!held_) {
            maskBeforeHold_ = before;
            held_ = true;
        }
    }
    // Gives the held signals back as they were at start, for a command that takes them its own
    // way: one that came meanwhile then acts at once as it would have.
    static void releaseHeld();

    // Makes the pipe, sets the handlers and unblocks the signals (a signal that came while they
    // were blocked or held is taken then); only one SignalPipe may be installed at a time.
    // False, with `error` set, when the pipe cannot be made: the handlers are then not set.
    bool install(std::string& error);
    // Puts the earlier handlers back, and the signal mask the process had before any hold, and
    // closes the pipe.
    void uninstall();
    bool installed() const { return installed_; }
    // Readable when a signal came since the pipe was last drained.
    int readFd() const { return readFd_; }

    struct Caught {
        bool quit = false;
        bool resize = false;
    };
    // The signals that came since the last take(); drains the pipe.
    Caught take();
    // Whether take() would report a signal; costs no system call, for waits that ask often.
    bool caught() const { return installed_ && (quitCaught_->load() || resizeCaught_->load()); }
    // Empties the pipe and leaves the signals to take(), for a thread that waits on readFd()
    // only to wake the program thread.
    void drain();
    // Makes readFd() readable without a signal, to wake a thread that waits on it.
    void poke();

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};

    // The handlers' flags are the process's; the methods reach them only through the object, so
    // that a copy of this code in the window module works on the program's pipe.
    bool installed_ = false;
    int readFd_ = -1;
    int writeFd_ = -1;
    std::atomic<bool>* quitCaught_ = nullptr;
    std::atomic<bool>* resizeCaught_ = nullptr;
    struct sigaction previous_[4] = {};
    sigset_t previousMask_{};

    // The mask before holdFromStart(), while the hold lasts; set before any thread exists and
    // read by the program's one SignalPipe.
    static inline sigset_t maskBeforeHold_{};
    static inline bool held_ = false;
};

// Holds the signals a SignalPipe answers on the calling thread while it lives, and gives the
// thread its earlier mask back at the end: a signal that came meanwhile is then taken as usual.
// For library calls that a handled signal breaks: Xlib's connection to the display fails when
// one comes while it connects. Threads started meanwhile keep them held for good, so that the
// signals reach the program thread.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

}  // namespace talmiro
