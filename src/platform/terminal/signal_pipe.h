// The signals the terminal backend answers: SIGINT, SIGTERM and SIGHUP (the user wants the
// program to end) and SIGWINCH (the terminal changed its size). The handlers only set a flag and
// write a byte into a pipe, so a poll(2) wait on the pipe wakes the moment a signal comes.
#pragma once

#include <signal.h>

#include <string>

namespace talmiro {

class SignalPipe {
public:
    SignalPipe() = default;
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;
    ~SignalPipe() { uninstall(); }

    // Makes the pipe and sets the handlers; only one SignalPipe may be installed at a time.
    bool install(std::string& error);
    // Puts the earlier handlers back and closes the pipe.
    void uninstall();
    // Readable when a signal came since the last take().
    int readFd() const { return readFd_; }

    struct Caught {
        bool quit = false;
        bool resize = false;
    };
    Caught take();

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};

    bool installed_ = false;
    int readFd_ = -1;
    struct sigaction previous_[4] = {};
};

}  // namespace talmiro
