/*
 * Writes new content to a temporary file and renames it over the target only after each write and
 * the close have succeeded. The pieces and the final result share one error variable.
 */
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

Result<void> replaceFileInPieces(const std::string& path,
                                 const std::function<bool(const PieceWriter& write)>& make) {
    const fs::path place(path);
    // Appended piece by piece: GCC 12 takes `"." + std::string&&` for an overlapping copy
    // (-Wrestrict) in an optimised build.
    std::string hidden(".");
    hidden += place.filename().string();
    hidden += ".XXXXXX";
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // mkstemp replaces the X's in this string, so it then holds the real name.
    std::string temporary = (place.parent_path() / hidden).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return Unexpected{std::strerror(errno)};
    }
    // mkstemp makes the file private; a report is as readable as any file the user makes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    int error = 0;
    const PieceWriter write = [fd, &error](std::string_view piece) {
        std::size_t done = 0;
        while (done < piece.size()) {
            const ssize_t wrote = ::write(fd, piece.data() + done, piece.size() - done);
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote <= 0) {
                // A write of 0 bytes sets no errno, so it is reported as a full disk instead of
                // being retried forever.
                error = wrote < 0 ? errno : ENOSPC;
                return false;
            }
            done += static_cast<std::size_t>(wrote);
        }
        return true;
    };
    if (!make(write)) {
        ::close(fd);
        ::unlink(temporary.c_str());
        // If the maker gave up without a failed write, error is still 0 and EIO stands in.
        return Unexpected{std::strerror(error != 0 ? error : EIO)};
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved before unlink, which may change errno.
        error = errno;
        ::unlink(temporary.c_str());
        return Unexpected{std::strerror(error)};
    }
    return {};
}

Result<void> replaceFile(const std::string& path, std::string_view content) {
    return replaceFileInPieces(path,
                               [content](const PieceWriter& write) { return write(content); });
}

}  // namespace talmiro
