#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "records/file_ops.h"

namespace talmiro {

namespace {

// Keeps errno across the clean-up calls of a failed operation.
struct KeptErrno {
    int value = errno;
    ~KeptErrno() { errno = value; }
};

class SystemFileOps : public FileOps {
public:
    int createNew(const std::string& path) override {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            return -1;
        }
        // A file system without locks still saves; its leftovers are then never taken for
        // abandoned ones.
        if (::flock(fd, LOCK_EX) == 0) {
            // Between the create and the lock, a clean-up may have found the file unlocked and
            // removed it: then the name is gone, and the caller takes another.
            struct stat st {};
            if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
                ::close(fd);
                errno = EEXIST;
                return -1;
            }
        }
        return fd;
    }
    int openForReading(const std::string& path) override {
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    long write(int fd, const void* data, std::size_t size) override {
        return static_cast<long>(::write(fd, data, size));
    }
    long read(int fd, void* data, std::size_t size) override {
        return static_cast<long>(::read(fd, data, size));
    }
    int sync(int fd) override { return ::fsync(fd); }
    int close(int fd) override { return ::close(fd); }

    int link(const std::string& existing, const std::string& newPath) override {
        return ::link(existing.c_str(), newPath.c_str());
    }
    int rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str());
    }
    int renameNoReplace(const std::string& from, const std::string& to) override {
#ifdef RENAME_NOREPLACE  // a C library without renameat2 (the browser's) has only the look
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return -1;
        }
#endif
        // A file system that cannot refuse to replace: a look first leaves only a race with
        // another save of the same name at the same moment.
        if (::faccessat(AT_FDCWD, to.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
            errno = EEXIST;
            return -1;
        }
        return ::rename(from.c_str(), to.c_str());
    }
    int remove(const std::string& path) override {
        return ::unlink(path.c_str());
    }
    int checkWritable(const std::string& path) override {
        return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS);
    }

    int removeIfAbandoned(const std::string& path) override {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            return -1;
        }
        int result = -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Only the file that was locked is removed, not one that took its name meanwhile.
            struct stat held {};
            struct stat named {};
            if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                result = ::unlink(path.c_str());
            } else {
                errno = EBUSY;
            }
        } else {
            errno = EBUSY;
        }
        KeptErrno kept;
        ::close(fd);
        return result;
    }

    // A second descriptor of the same open file shares its lock, which lasts until both are
    // closed.
    int keepLock(int fd) override {
        return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    }
    int lockFolder(const std::string& folder) override {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked < 0 && errno == EINTR);
        if (locked < 0) {
            KeptErrno kept;
            ::close(fd);
            return -1;
        }
        return fd;
    }
    void releaseLock(int handle) override {
        KeptErrno kept;
        ::close(handle);
    }

    int listFolder(const std::string& folder, std::vector<std::string>& names) override {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            return -1;
        }
        names.clear();
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
        }
        const int failure = errno;
        ::closedir(dir);
        errno = failure;
        return failure == 0 ? 0 : -1;
    }

    int syncFolder(const std::string& folder) override {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        const int result = ::fsync(fd);
        KeptErrno kept;
        ::close(fd);
        return result;
    }
};

}  // namespace

FileOps& systemFileOps() {
    static SystemFileOps files;
    return files;
}

}  // namespace talmiro
