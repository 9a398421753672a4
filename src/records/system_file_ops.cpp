#include <fcntl.h>
#include <unistd.h>

#include "records/file_ops.h"

namespace talmiro {

namespace {

class SystemFileOps : public FileOps {
public:
    int create(const std::string& name) override {
        return ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    long write(int fd, const void* data, std::size_t size) override {
        return static_cast<long>(::write(fd, data, size));
    }
    int sync(int fd) override { return ::fsync(fd); }
    int close(int fd) override { return ::close(fd); }
};

}  // namespace

FileOps& systemFileOps() {
    static SystemFileOps files;
    return files;
}

}  // namespace talmiro
