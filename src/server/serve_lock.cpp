/*
 * Takes an exclusive flock without waiting and keeps the descriptor open for the object's life.
 * The lock alone decides who serves; the process id in the file only feeds the refusal message.
 * Every failure leaves fd_ at -1, so held() is false.
 */
#include "server/serve_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace talmiro {

namespace {

// The process id the holder wrote, for the refusal's line; empty when unreadable.
std::string holderOf(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof(text) - 1, 0);
    std::string pid = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "";
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) {
        pid.pop_back();
    }
    return pid.find_first_not_of("0123456789") == std::string::npos ? pid : "";
}

}  // namespace

ServeLock::ServeLock(const std::string& path, const std::string& servedFolder,
                     std::string& problem) {
    // A flock belongs to the open file, so without O_CLOEXEC an exec'd child could keep it after
    // this process ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = "talmiro: cannot make the lock file " + path + ": " + std::strerror(errno);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            const std::string holder = holderOf(fd);
            problem = "talmiro: " + servedFolder + " is already served by another talmiro serve" +
                      (holder.empty() ? std::string() : " (process " + holder + ")") +
                      "; stop it first, or give this one other --scores";
        } else {
            problem = "talmiro: cannot lock " + path + ": " + std::strerror(error);
        }
        ::close(fd);
        return;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Done only under the lock, so a refused server leaves the holder's id intact. Without
    // truncation, "412\n" over "98765\n" would leave "412\n5\n", which holderOf turns into an
    // empty string.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    fd_ = fd;
}

ServeLock::~ServeLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace talmiro
