// The server's log, written by a thread of its own: a request hands its line over and goes on,
// so a terminal stopped with Ctrl+S or a pipe nobody reads never holds up an answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace talmiro {

class LogQueue {
public:
    // Writes to `fd`; at most `capacity_lines` lines wait, and a line beyond them is dropped and
    // counted. Once the writer has caught up it writes one line "N log lines dropped". An output
    // that is gone (EPIPE: the program ignores SIGPIPE) lets the lines go.
    LogQueue(int fd, std::size_t capacity_lines);
    // Waits at most `drain_bound` for the waiting lines to be written; a writer stuck on its
    // output is then left behind rather than holding up the end of the program.
    ~LogQueue();
    LogQueue(const LogQueue&) = delete;
    LogQueue& operator=(const LogQueue&) = delete;

    // Never blocks on the output. `line` has no line end.
    void push(std::string line);
    // Waits until every line pushed so far is written, or the bound passes; true when written.
    bool flush(std::chrono::milliseconds bound);

    std::chrono::milliseconds drain_bound{2000};

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace talmiro
