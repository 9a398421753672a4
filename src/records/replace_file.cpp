#include "records/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace talmiro {

namespace fs = std::filesystem;

Result<void> replaceFile(const std::string& path, std::string_view content) {
    const fs::path place(path);
    // Appended piece by piece: GCC 12 takes `"." + std::string&&` for an overlapping copy
    // (-Wrestrict) in an optimised build.
    std::string hidden(".");
    hidden += place.filename().string();
    hidden += ".XXXXXX";
    std::string temporary = (place.parent_path() / hidden).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return Unexpected{std::strerror(errno)};
    }
    // mkstemp makes the file private; a report is as readable as any file the user makes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            const int error = wrote < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temporary.c_str());
            return Unexpected{std::strerror(error)};
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return Unexpected{std::strerror(error)};
    }
    return {};
}

}  // namespace talmiro
