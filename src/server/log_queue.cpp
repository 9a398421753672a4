#include "server/log_queue.h"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace talmiro {

struct LogQueue::Shared {
    int fd;
    std::size_t capacity;
    std::mutex mutex;
    std::condition_variable wake;     // lines to write, or the end
    std::condition_variable written;  // the writer took a turn
    std::deque<std::string> lines;
    std::size_t dropped = 0;
    std::uint64_t pushed = 0;   // lines accepted, dropped ones included
    std::uint64_t handled = 0;  // of those, written or counted as dropped
    bool ending = false;
    bool finished = false;
    bool broken = false;  // the output is gone (a closed pipe): lines are let go unwritten

    void writeOut(const std::string& text) {
        std::size_t done = 0;
        while (!broken && done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                broken = true;
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return ending || !lines.empty() || dropped > 0; });
            if (lines.empty() && dropped == 0) {
                break;
            }
            std::deque<std::string> batch;
            batch.swap(lines);
            const std::size_t droppedNow = dropped;
            dropped = 0;
            lock.unlock();
            std::string text;
            for (const std::string& line : batch) {
                text += line;
                text += '\n';
            }
            if (droppedNow > 0) {
                // After the batch: the dropped lines came after the ones that waited.
                text += std::to_string(droppedNow) + " log line" + (droppedNow == 1 ? "" : "s") +
                        " dropped\n";
            }
            writeOut(text);
            lock.lock();
            handled += batch.size() + droppedNow;
            written.notify_all();
        }
        finished = true;
        written.notify_all();
    }
};

LogQueue::LogQueue(int fd, std::size_t capacity_lines) : shared_(std::make_shared<Shared>()) {
    shared_->fd = fd;
    shared_->capacity = capacity_lines;
    // The thread holds the shared state too, so that it may outlive this object safely.
    std::thread([shared = shared_] { shared->run(); }).detach();
}

LogQueue::~LogQueue() {
    std::unique_lock lock(shared_->mutex);
    shared_->ending = true;
    shared_->wake.notify_one();
    shared_->written.wait_for(lock, drain_bound, [&] { return shared_->finished; });
}

void LogQueue::push(std::string line) {
    std::lock_guard lock(shared_->mutex);
    ++shared_->pushed;
    if (shared_->lines.size() >= shared_->capacity) {
        ++shared_->dropped;
        return;
    }
    shared_->lines.push_back(std::move(line));
    shared_->wake.notify_one();
}

bool LogQueue::flush(std::chrono::milliseconds bound) {
    std::unique_lock lock(shared_->mutex);
    const std::uint64_t target = shared_->pushed;
    return shared_->written.wait_for(lock, bound, [&] { return shared_->handled >= target; });
}

}  // namespace talmiro
