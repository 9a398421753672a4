// One server per score folder: two would each clean up the other's files in the making.
#pragma once

#include <string>

namespace talmiro {

// Holds an advisory lock on a file for its own life; the system lets it go when the process
// ends, however it ends, so a crash never leaves the folder locked.
class ServeLock {
public:
    // Takes the lock on `path` (made when missing). On failure `problem` is one line saying why
    // (another server holds it, or the file cannot be made) and the lock is not held.
    ServeLock(const std::string& path, const std::string& servedFolder, std::string& problem);
    ~ServeLock();
    ServeLock(const ServeLock&) = delete;
    ServeLock& operator=(const ServeLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace talmiro
