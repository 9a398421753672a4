#include "platform/signal_pipe.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>

#include <csignal>
#include <string>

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

}  // namespace
}  // namespace talmiro
