// SIGINT, SIGTERM and SIGHUP as quit requests.
//
// A signal handler may do next to nothing, so it only raises a flag and writes a byte to a pipe;
// a helper thread waiting on the pipe then calls `wake`, which must be safe from another thread
// (pushing an event to the window's queue is). The program thread picks the flag up with
// takeRequest.
#pragma once

#include <functional>
#include <thread>

namespace talmiro {

class QuitSignals {
public:
    // Installs the handlers. Only one instance may exist at a time.
    explicit QuitSignals(std::function<void()> wake);
    // Puts the earlier handlers back and stops the helper thread.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Whether a signal came since the last call.
    bool takeRequest();

    bool installed() const { return installed_; }

private:
    void watch();

    std::function<void()> wake_;
    std::thread watcher_;
    bool installed_ = false;
};

}  // namespace talmiro
