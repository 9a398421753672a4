/*
 * Turns stop signals into two callbacks, run from a polling thread. The signals must be blocked
 * before other threads start, since sigtimedwait needs them pending rather than delivered
 * elsewhere. The destructor and the watcher share done_ under the mutex.
 */
#include "server/stop_signals.h"

#include <pthread.h>

#include <ctime>

#include "console/quit_signals.h"

namespace talmiro {

namespace {

// How often the watcher looks whether the server has stopped on its own.
constexpr long kPollNs = 100'000'000;

}  // namespace

sigset_t blockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    addQuitSignals(&signals);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

StopWatcher::StopWatcher(sigset_t signals, std::chrono::milliseconds stop_bound,
                         StopActions actions)
    : signals_(signals), stopBound_(stop_bound), actions_(std::move(actions)) {
    watcher_ = std::thread([this] { watch(); });
}

StopWatcher::~StopWatcher() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    // The watcher is joined first because it assigns stopper_; after that joinable() can be read
    // without a race.
    watcher_.join();
    if (stopper_.joinable()) {
        stopper_.join();
    }
}

void StopWatcher::watch() {
    const timespec poll{0, kPollNs};
    bool stopping = false;
    std::chrono::steady_clock::time_point deadline{};
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (done_) {
                return;
            }
        }
        // Returns -1 when the poll time passes, so done_ and the deadline are looked at about
        // every 100 ms.
        const int signal = ::sigtimedwait(&signals_, nullptr, &poll);
        if (signal > 0 && !stopping) {
            stopping = true;
            deadline = std::chrono::steady_clock::now() + stopBound_;
            // Runs on its own thread so that this loop can still take a second signal meanwhile.
            stopper_ = std::thread([this, signal] { actions_.stop(signal); });
        } else if (signal > 0) {
            actions_.endAtOnce(signal);
            return;
        } else if (stopping && std::chrono::steady_clock::now() >= deadline) {
            actions_.endAtOnce(0);
            return;
        }
    }
}

}  // namespace talmiro
