#include "platform/signal_pipe.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

namespace talmiro {
namespace {

using Handler = void (*)(int);

Handler handlerOf(int signal) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

TEST(SignalPipe, EachSignalWakesThePipeAndIsTakenOnceThenHandlersAreRestored) {
    struct Case {
        int signal;
        bool quit;
        bool resize;
    };
    const Case cases[] = {
        {SIGINT, true, false},
        {SIGTERM, true, false},
        {SIGHUP, true, false},
        {SIGWINCH, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        // Whatever was there before (a shell may have set SIGINT to be ignored) comes back.
        const Handler before = handlerOf(c.signal);
        {
            SignalPipe signals;
            std::string error;
            ASSERT_TRUE(signals.install(error)) << error;
            EXPECT_FALSE(readable(signals.readFd()));
            std::raise(c.signal);
            EXPECT_TRUE(readable(signals.readFd()));
            const SignalPipe::Caught caught = signals.take();
            EXPECT_EQ(caught.quit, c.quit);
            EXPECT_EQ(caught.resize, c.resize);
            EXPECT_FALSE(readable(signals.readFd()));
            const SignalPipe::Caught again = signals.take();
            EXPECT_FALSE(again.quit || again.resize);
        }
        EXPECT_EQ(handlerOf(c.signal), before);
    }
}

TEST(SignalPipe, ASignalBeforeAnyoneWaitsIsKeptUntilTaken) {
    // The program takes the signals over before a display opens; a signal in between must still
    // be there when the display first looks.
    SignalPipe signals;
    std::string error;
    ASSERT_TRUE(signals.install(error)) << error;
    std::raise(SIGTERM);
    std::raise(SIGTERM);
    signals.drain();  // a waker's drain leaves the signal to the program thread
    EXPECT_TRUE(signals.take().quit);
    EXPECT_FALSE(signals.take().quit);
}

TEST(SignalPipe, ASignalThatCameWhileItWasBlockedIsTakenOnceTheHandlersAreIn) {
    // A program may be started with the signals blocked; one sent in its first moments then
    // waits, and must end the run the usual way rather than never arrive.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &before), 0);
    std::raise(SIGTERM);
    {
        SignalPipe signals;
        std::string error;
        ASSERT_TRUE(signals.install(error)) << error;
        EXPECT_TRUE(signals.take().quit);
    }
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGTERM), 1) << "the mask the process had comes back";
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool blocked(int signal) {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

// Sets the mask a test's process is taken to have been started with, and puts the real one back
// at the end.
class StartMask {
public:
    explicit StartMask(const std::vector<int>& blockedSignals) {
        sigset_t start;
        sigemptyset(&start);
        for (int signal : blockedSignals) {
            sigaddset(&start, signal);
        }
        pthread_sigmask(SIG_SETMASK, &start, &saved_);
    }
    ~StartMask() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    StartMask(const StartMask&) = delete;
    StartMask& operator=(const StartMask&) = delete;

private:
    sigset_t saved_;
};

TEST(SignalPipe, QuitSignalsHeldFromTheStartAreTakenOnceTheHandlersAreInThenTheStartMaskIsBack) {
    // The program holds the signals in its first code and sets the handlers later: signals in
    // between wait, and the end gives back the mask the program was started with, not the hold.
    struct Case {
        const char* start;
        std::vector<int> blockedAtStart;
    };
    const Case cases[] = {{"nothing blocked", {}}, {"SIGTERM blocked", {SIGTERM}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        StartMask start(c.blockedAtStart);
        SignalPipe::holdFromStart();
        EXPECT_TRUE(blocked(SIGINT) && blocked(SIGTERM) && blocked(SIGHUP));
        EXPECT_FALSE(blocked(SIGWINCH));
        std::raise(SIGINT);
        std::raise(SIGHUP);
        {
            SignalPipe signals;
            std::string error;
            ASSERT_TRUE(signals.install(error)) << error;
            EXPECT_FALSE(blocked(SIGINT) || blocked(SIGTERM) || blocked(SIGHUP));
            EXPECT_TRUE(signals.take().quit);
        }
        EXPECT_FALSE(blocked(SIGINT) || blocked(SIGHUP));
        EXPECT_EQ(blocked(SIGTERM), !c.blockedAtStart.empty());
    }
}

std::atomic<int> gHangups{0};

TEST(SignalPipe, ASignalHeldFromTheStartActsOnceReleased) {
    // A command that takes the signals its own way gets them as the program found them.
    StartMask start({});
    struct sigaction counting {};
    counting.sa_handler = [](int) { ++gHangups; };
    struct sigaction before {};
    sigaction(SIGHUP, &counting, &before);
    SignalPipe::holdFromStart();
    std::raise(SIGHUP);
    EXPECT_EQ(gHangups.load(), 0);
    SignalPipe::releaseHeld();
    EXPECT_EQ(gHangups.load(), 1);
    EXPECT_FALSE(blocked(SIGINT) || blocked(SIGTERM) || blocked(SIGHUP));
    sigaction(SIGHUP, &before, nullptr);
}

TEST(SignalsHeld, ASignalDuringTheHoldIsTakenOnceItEnds) {
    SignalPipe pipe;
    std::string error;
    ASSERT_TRUE(pipe.install(error)) << error;
    {
        SignalsHeld held;
        pthread_kill(pthread_self(), SIGTERM);
        EXPECT_FALSE(pipe.caught());  // held: the handler has not run
        EXPECT_FALSE(readable(pipe.readFd()));
    }
    EXPECT_TRUE(pipe.caught());
    EXPECT_TRUE(pipe.take().quit);
    // The mask is as before: a signal now is taken at once.
    pthread_kill(pthread_self(), SIGHUP);
    EXPECT_TRUE(pipe.take().quit);
}

}  // namespace
}  // namespace talmiro
