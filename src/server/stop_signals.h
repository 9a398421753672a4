// How the server takes its stop signals: the first asks for a graceful stop; a second one, or a
// stop that outlasts its bound, ends the program at once.
#pragma once

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace talmiro {

// SIGINT, SIGTERM and SIGHUP (the terminal window closed), blocked in the calling thread so
// that only the watcher takes them; threads started after this inherit the mask.
sigset_t blockStopSignals();

struct StopActions {
    // After the first signal, on a thread of its own (it may wait for the requests in flight).
    std::function<void(int signal)> stop;
    // After a second signal (its number), or with 0 when the stop outlasts its bound.
    std::function<void(int signal)> endAtOnce;
};

class StopWatcher {
public:
    StopWatcher(sigset_t signals, std::chrono::milliseconds stop_bound, StopActions actions);
    // Call once the server has stopped: the watcher ends.
    ~StopWatcher();
    StopWatcher(const StopWatcher&) = delete;
    StopWatcher& operator=(const StopWatcher&) = delete;

private:
    void watch();

    sigset_t signals_;
    std::chrono::milliseconds stopBound_;
    StopActions actions_;
    std::mutex mutex_;
    bool done_ = false;
    std::thread stopper_;
    std::thread watcher_;
};

}  // namespace talmiro
