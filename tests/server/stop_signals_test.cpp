// The stop signals with real signals sent to this test's own process: the first one stops,
// a second one or a stop that hangs ends at once. (Each test runs in a process of its own.)
#include "server/stop_signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "console/exit_status.h"

namespace talmiro {
namespace {

using namespace std::chrono_literals;

// A stop that lasts until released, as one held up by a slow connection.
struct HeldStop {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::atomic<int> stoppedBy{0};
    std::promise<int> ended;

    StopActions actions() {
        return {[this](int signal) {
                    stoppedBy = signal;
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return released; });
                },
                [this](int signal) { ended.set_value(signal); }};
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

bool waitFor(const std::atomic<int>& value, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (value == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    return value != 0;
}

TEST(StopSignals, ASecondSignalDuringTheStopEndsAtOnce) {
    struct Case {
        int first;
        int second;
    };
    for (const Case c : {Case{SIGINT, SIGINT}, Case{SIGTERM, SIGTERM}, Case{SIGINT, SIGTERM},
                         Case{SIGHUP, SIGINT}}) {
        const sigset_t signals = blockStopSignals();
        HeldStop held;
        std::future<int> ended = held.ended.get_future();
        {
            StopWatcher watcher(signals, 60s, held.actions());
            ::kill(::getpid(), c.first);
            ASSERT_TRUE(waitFor(held.stoppedBy, 10s));
            EXPECT_EQ(held.stoppedBy, c.first);
            EXPECT_EQ(ended.wait_for(200ms), std::future_status::timeout) << "ended by one signal";
            ::kill(::getpid(), c.second);
            ASSERT_EQ(ended.wait_for(10s), std::future_status::ready);
            EXPECT_EQ(ended.get(), c.second);
            held.release();
        }
    }
    EXPECT_EQ(exit_status::forSignal(SIGINT), 130);
    EXPECT_EQ(exit_status::forSignal(SIGTERM), 143);
}

TEST(StopSignals, AStopThatOutlastsItsBoundEndsAtOnce) {
    const sigset_t signals = blockStopSignals();
    HeldStop held;
    std::future<int> ended = held.ended.get_future();
    StopWatcher watcher(signals, 300ms, held.actions());
    ::kill(::getpid(), SIGTERM);
    ASSERT_EQ(ended.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(ended.get(), 0);
    held.release();
}

TEST(StopSignals, AStopThatFinishesEndsNothing) {
    const sigset_t signals = blockStopSignals();
    HeldStop held;
    held.release();
    std::future<int> ended = held.ended.get_future();
    {
        StopWatcher watcher(signals, 300ms, held.actions());
        ::kill(::getpid(), SIGTERM);
        ASSERT_TRUE(waitFor(held.stoppedBy, 10s));
        // The server has returned: the watcher ends without waiting out the bound.
    }
    EXPECT_EQ(ended.wait_for(500ms), std::future_status::timeout);
}

}  // namespace
}  // namespace talmiro
