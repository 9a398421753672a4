// SDL waits on its own event queue, not on file descriptors: a helper thread waits on the signal
// pipe instead and calls `wake`, which must be safe from another thread (pushing an event to
// SDL's queue is). The program thread then takes the signals from the pipe as usual.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "platform/signal_pipe.h"

namespace talmiro {

class SignalWaker {
public:
    SignalWaker(SignalPipe& signals, std::function<void()> wake);
    // Stops the helper thread.
    ~SignalWaker();
    SignalWaker(const SignalWaker&) = delete;
    SignalWaker& operator=(const SignalWaker&) = delete;

private:
    void watch();

    SignalPipe& signals_;
    std::function<void()> wake_;
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
};

}  // namespace talmiro
