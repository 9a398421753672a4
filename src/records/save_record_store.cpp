#include "records/save_record_store.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "records/file_ops.h"
#include "records/hidden_folder.h"
#include "records/save_record.h"
#include "records/temporary_tag.h"

namespace talmiro {

namespace {

constexpr int kNameAttempts = 20;

std::string temporaryPath(const std::string& folder, const std::string& name, int attempt) {
    return folder + "/." + name + "." + temporaryTag(8, attempt) + ".tmp";
}

Unexpected<std::string> failed(const std::string& what, const std::string& path, int error) {
    return Unexpected{"cannot " + what + " " + path + ": " + std::strerror(error)};
}

// A file system that cannot sync at all has still taken every byte.
bool cannotSync(int error) {
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}

// A temporary file whose writer died before its rename (a crash, a power cut) is removed by the
// next save; one still being written is held under its lock and left alone.
void removeAbandonedTemporaries(const std::string& folder, FileOps& files) {
    std::vector<std::string> names;
    if (files.listFolder(folder, names) != 0) {
        return;
    }
    for (const std::string& name : names) {
        if (name.size() > 5 && name.front() == '.' && name.ends_with(".tmp")) {
            (void)files.removeIfAbandoned(folder + "/" + name);
        }
    }
}

void releaseKept(FileOps& files, int& lock) {
    if (lock >= 0) {
        files.releaseLock(lock);
        lock = -1;
    }
}

// Writes `bytes` to a new temporary file in `folder`, synced and closed; its path in `path`.
// The file's lock is kept beyond its close (`lock`, for releaseLock once it is renamed): unlocked
// between its close and its rename, it would look abandoned to another machine's save into the
// same folder, whose clean-up would take it away.
Result<void> writeTemporary(const std::string& folder, const std::string& name,
                            std::string_view bytes, FileOps& files, std::string& path, int& lock) {
    lock = -1;
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        path = temporaryPath(folder, name, attempt);
        fd = files.createNew(path);
        if (fd < 0 && errno != EEXIST && errno != EINTR) {
            return failed("create", path, errno);
        }
    }
    if (fd < 0) {
        return failed("create", path, EEXIST);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long wrote = files.write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            const int error = wrote < 0 ? errno : ENOSPC;
            files.close(fd);
            files.remove(path);
            return failed("write", path, error);
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (files.sync(fd) != 0 && !cannotSync(errno)) {
        const int error = errno;
        files.close(fd);
        files.remove(path);
        return failed("sync", path, error);
    }
    lock = files.keepLock(fd);
    if (files.close(fd) != 0) {
        const int error = errno;
        files.remove(path);
        releaseKept(files, lock);
        return failed("close", path, error);
    }
    return {};
}

// The folder for `inside` ("saves/..." or "lists/...") made, with the program folder around it,
// and cleared of abandoned temporary files.
Result<void> makeFolders(const std::string& scoreFolder, const std::string& inside, FileOps& files,
                         std::string& folder) {
    const std::string programFolder = programFolderIn(scoreFolder);
    folder = programFolder + "/" + inside.substr(0, inside.find('/'));
    Result<void> made = makeOwnFolder(programFolder);
    if (made) {
        made = makeOwnFolder(folder);
    }
    if (made) {
        removeAbandonedTemporaries(folder, files);
    }
    return made;
}

}  // namespace

Result<void> storeSaveRecord(const std::string& scoreFolder, const SaveRecord& record,
                             FileOps& files) {
    const std::string inside = saveRecordPath(record.scoreFileDigest);
    if (inside.empty()) {
        return Unexpected{"the score file's digest \"" + record.scoreFileDigest +
                          "\" names no record"};
    }
    std::string folder;
    if (Result<void> made = makeFolders(scoreFolder, inside, files, folder); !made) {
        return made;
    }
    const std::string name = inside.substr(inside.find('/') + 1);
    const std::string path = folder + "/" + name;
    std::string temporary;
    int lock = -1;
    if (Result<void> written =
            writeTemporary(folder, name, saveRecordText(record), files, temporary, lock);
        !written) {
        return written;
    }
    // The same name holds the same score file's record: replacing it loses nothing.
    const bool renamed = files.rename(temporary, path) == 0;
    const int renameError = errno;
    if (!renamed) {
        files.remove(temporary);
    }
    releaseKept(files, lock);
    if (!renamed) {
        return failed("put in place", path, renameError);
    }
    if (files.syncFolder(folder) != 0 && !cannotSync(errno)) {
        return failed("sync the folder", folder, errno);
    }
    return {};
}

Result<void> storeListCopy(const std::string& scoreFolder, std::string_view listDigest,
                           std::string_view bytes, FileOps& files) {
    const std::string inside = listCopyPath(listDigest);
    if (inside.empty()) {
        return Unexpected{"the list's digest \"" + std::string(listDigest) + "\" names no copy"};
    }
    std::string folder;
    if (Result<void> made = makeFolders(scoreFolder, inside, files, folder); !made) {
        return made;
    }
    const std::string name = inside.substr(inside.find('/') + 1);
    const std::string path = folder + "/" + name;
    // A copy of that name holds those very bytes (its name is their digest).
    if (const int fd = files.openForReading(path); fd >= 0) {
        files.close(fd);
        return {};
    }
    std::string temporary;
    int lock = -1;
    if (Result<void> written = writeTemporary(folder, name, bytes, files, temporary, lock);
        !written) {
        return written;
    }
    const bool renamed = files.renameNoReplace(temporary, path) == 0;
    const int renameError = errno;
    if (!renamed) {
        files.remove(temporary);
    }
    releaseKept(files, lock);
    if (!renamed) {
        // Another machine saving into the same folder put the same copy there first.
        if (renameError == EEXIST) {
            return {};
        }
        return failed("put in place", path, renameError);
    }
    if (files.syncFolder(folder) != 0 && !cannotSync(errno)) {
        return failed("sync the folder", folder, errno);
    }
    return {};
}

std::string isoLocalTime(const LocalTime& time) {
    std::tm moment{};
    moment.tm_year = time.year - 1900;
    moment.tm_mon = time.month - 1;
    moment.tm_mday = time.day;
    moment.tm_hour = time.hour;
    moment.tm_min = time.minute;
    moment.tm_sec = time.second;
    moment.tm_isdst = -1;
    long offsetMinutes = 0;
    if (std::mktime(&moment) != static_cast<std::time_t>(-1)) {
        offsetMinutes = moment.tm_gmtoff / 60;
    }
    const char sign = offsetMinutes < 0 ? '-' : '+';
    const long size = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", time.year,
                  time.month, time.day, time.hour, time.minute, time.second, sign, size / 60,
                  size % 60);
    return text;
}

}  // namespace talmiro
