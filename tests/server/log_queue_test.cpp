// The server's log on a thread of its own, over a real pipe: a full pipe (a reader that stopped
// reading) never holds up the one who logs, and what could not wait is counted.
#include "server/log_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <sstream>
#include <string>

namespace talmiro {
namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        ::close(read);
        ::close(write);
    }
    // Fills the pipe to the last byte, as output nobody reads does.
    void fill() {
        const int flags = ::fcntl(write, F_GETFL);
        ::fcntl(write, F_SETFL, flags | O_NONBLOCK);
        const std::string block(4096, '#');
        while (::write(write, block.data(), block.size()) > 0) {
        }
        while (::write(write, block.data(), 1) > 0) {
        }
        ::fcntl(write, F_SETFL, flags);
    }
    // Reads until `until` appears or the bound passes.
    std::string drain(const std::string& until, std::chrono::milliseconds bound) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        ::fcntl(read, F_SETFL, ::fcntl(read, F_GETFL) | O_NONBLOCK);
        while (text.find(until) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            char bytes[65536];
            const ssize_t n = ::read(read, bytes, sizeof(bytes));
            if (n > 0) {
                text.append(bytes, static_cast<std::size_t>(n));
            } else {
                ::usleep(1000);
            }
        }
        return text;
    }
};

TEST(LogQueue, LinesArriveInOrder) {
    Pipe pipe;
    {
        LogQueue log(pipe.write, 16);
        log.push("one");
        log.push("two");
        EXPECT_TRUE(log.flush(std::chrono::seconds(5)));
    }
    EXPECT_EQ(pipe.drain("two\n", std::chrono::seconds(5)), "one\ntwo\n");
}

TEST(LogQueue, AFullOutputNeverHoldsUpALineAndTheDroppedAreCounted) {
    Pipe pipe;
    pipe.fill();
    LogQueue log(pipe.write, 8);
    const auto start = std::chrono::steady_clock::now();
    constexpr int kLines = 1000;
    for (int i = 0; i < kLines; ++i) {
        log.push("line " + std::to_string(i));
    }
    // Not a timing goal: a push that waited on the pipe would wait here for ever.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(log.flush(std::chrono::milliseconds(50)));

    // The reader comes back: the lines that waited, in order, and how many did not.
    std::string text = pipe.drain("dropped\n", std::chrono::seconds(10));
    ASSERT_TRUE(log.flush(std::chrono::seconds(5)));
    text += pipe.drain("\n\n", std::chrono::milliseconds(200));  // whatever came after
    std::istringstream lines(text.substr(text.find_first_not_of('#')));
    int kept = 0;
    int dropped = 0;
    int previous = -1;
    const std::regex keptLine("line ([0-9]+)");
    const std::regex droppedLine("([0-9]+) log lines dropped");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, keptLine)) {
            EXPECT_GT(std::stoi(match[1]), previous) << "out of order";
            previous = std::stoi(match[1]);
            ++kept;
        } else if (std::regex_match(line, match, droppedLine)) {
            dropped += std::stoi(match[1]);
        } else {
            ADD_FAILURE() << "a line of neither kind: '" << line << "'";
        }
    }
    EXPECT_EQ(kept + dropped, kLines) << text;
    EXPECT_GT(dropped, kLines / 2) << "the lines did not wait on the full pipe";

    // Caught up: the next line is written at once, with no count before it.
    log.push("after");
    ASSERT_TRUE(log.flush(std::chrono::seconds(5)));
    EXPECT_EQ(pipe.drain("after\n", std::chrono::seconds(5)), "after\n");
}

TEST(LogQueue, EndingIsNotHeldUpByAStuckOutput) {
    // As in the server: the writer left behind gets EPIPE, not a signal, when the pipe goes.
    ::signal(SIGPIPE, SIG_IGN);
    Pipe pipe;
    pipe.fill();
    const auto start = std::chrono::steady_clock::now();
    {
        LogQueue log(pipe.write, 8);
        log.drain_bound = std::chrono::milliseconds(100);
        log.push("never read");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(LogQueue, AClosedOutputLetsLinesGo) {
    Pipe pipe;
    ::close(pipe.read);
    pipe.read = ::open("/dev/null", O_RDONLY);
    ::signal(SIGPIPE, SIG_IGN);
    LogQueue log(pipe.write, 8);
    for (int i = 0; i < 100; ++i) {
        log.push("into nothing");
    }
    EXPECT_TRUE(log.flush(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace talmiro
