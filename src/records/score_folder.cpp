#include "records/score_folder.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "records/file_ops.h"
#include "records/score_store.h"
#include "records/system_errors.h"

namespace talmiro {

Result<void> probeScoreFolder(const std::string& folder, FileOps& files) {
    // Hidden, and matching neither "*.KVL" nor a backup nor a save's temporary file.
    const std::string probe = pathIn(folder, ".talmiro-probe-" + std::to_string(::getpid()));
    int fd;
    do {
        fd = files.createNew(probe);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EEXIST) {
        // Left by a probe that was killed: this process owns the name now.
        files.remove(probe);
        fd = files.createNew(probe);
    }
    if (fd < 0) {
        return Unexpected{systemErrorWords(errno)};
    }
    // As large as any score file may be, so that a full disk shows now.
    const std::string block(kMaxScoreFileSize, ' ');
    std::string_view left = block;
    int failure = 0;
    while (!left.empty()) {
        const long written = files.write(fd, left.data(), left.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            failure = written < 0 ? errno : ENOSPC;
            break;
        }
        left.remove_prefix(static_cast<std::size_t>(written));
    }
    files.close(fd);
    files.remove(probe);
    if (failure != 0) {
        return Unexpected{systemErrorWords(failure)};
    }
    return {};
}

}  // namespace talmiro
