#include "platform/window/signal_waker.h"

#include <poll.h>

#include <cerrno>

namespace talmiro {

SignalWaker::SignalWaker(SignalPipe& signals, std::function<void()> wake)
    : signals_(signals), wake_(std::move(wake)), watcher_([this] { watch(); }) {}

SignalWaker::~SignalWaker() {
    stopping_.store(true);
    signals_.poke();
    watcher_.join();
}

void SignalWaker::watch() {
    while (!stopping_.load()) {
        pollfd fd{signals_.readFd(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 || (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) || stopping_.load()) {
            return;
        }
        // The pipe is emptied here so that the next wait blocks; the signals themselves stay
        // flagged for the program thread.
        signals_.drain();
        wake_();
    }
}

}  // namespace talmiro
