// The file-system calls that storing a score file makes, behind a seam so that tests can inject
// failures that Linux will not produce for the user running them, or stop between two calls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace talmiro {

class FileOps {
public:
    virtual ~FileOps() = default;
    // Each returns -1 (or a short count for write and read) and sets errno on failure, like
    // POSIX.

    // A new file for writing (O_EXCL, 0644): EEXIST when the name is taken. The file is held
    // under an exclusive lock while it is open, so that a file left behind by a writer that
    // died can be told from one that is still being written.
    virtual int createNew(const std::string& path) = 0;
    virtual int openForReading(const std::string& path) = 0;
    virtual long write(int fd, const void* data, std::size_t size) = 0;
    virtual long read(int fd, void* data, std::size_t size) = 0;
    virtual int sync(int fd) = 0;
    virtual int close(int fd) = 0;

    virtual int link(const std::string& existing, const std::string& newPath) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    // A rename that fails with EEXIST when `to` is taken.
    virtual int renameNoReplace(const std::string& from, const std::string& to) = 0;
    virtual int remove(const std::string& path) = 0;
    // 0 when the file may be written by this program (access(W_OK)).
    virtual int checkWritable(const std::string& path) = 0;
    // Removes a file made by createNew whose writer has gone (nobody holds its lock); 0 when it
    // was removed, -1 with EBUSY when it is still being written.
    virtual int removeIfAbandoned(const std::string& path) = 0;

    // Keeps the lock of a file made by createNew beyond the close of `fd`, until releaseLock:
    // the writer still hears of a failed close, and a file on its way into place is never taken
    // for an abandoned one by another program's clean-up. -1 where the lock cannot be kept so.
    virtual int keepLock(int /*fd*/) { return -1; }
    // Holds `folder` for this program alone until releaseLock: two programs saving in the same
    // folder then never interleave the steps that put a file in place (the backup of the
    // current file and the rename over it), so neither replaces a file the other just put
    // there without a backup. -1 where the folder cannot be held (it may be written but not
    // read, or the file system has no locks).
    virtual int lockFolder(const std::string& /*folder*/) { return -1; }
    virtual void releaseLock(int /*handle*/) {}

    // The names in a folder, "." and ".." left out.
    virtual int listFolder(const std::string& folder, std::vector<std::string>& names) = 0;
    // Makes the folder's entries (a file renamed into it) lasting.
    virtual int syncFolder(const std::string& folder) = 0;
};

// The real file system.
FileOps& systemFileOps();

}  // namespace talmiro
