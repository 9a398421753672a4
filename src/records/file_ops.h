// The file-system calls that writing the score file makes, behind a seam so that tests can
// inject failures that Linux will not produce for the user running them.
#pragma once

#include <cstddef>
#include <string>

namespace talmiro {

class FileOps {
public:
    virtual ~FileOps() = default;
    // Each returns -1 (or a short count for write) and sets errno on failure, like POSIX.
    virtual int create(const std::string& name) = 0;  // O_WRONLY|O_CREAT|O_TRUNC, 0644
    virtual long write(int fd, const void* data, std::size_t size) = 0;
    virtual int sync(int fd) = 0;
    virtual int close(int fd) = 0;
};

// The real file system, in the current directory.
FileOps& systemFileOps();

}  // namespace talmiro
