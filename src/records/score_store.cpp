#include "records/score_store.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/file_ops.h"
#include "records/score_file.h"
#include "records/temporary_tag.h"

namespace talmiro {

namespace {

constexpr int kNameAttempts = 100;

// A hidden name that no reader of "*.KVL" or of backups takes for a score file.
std::string temporaryName(const std::string& name, int attempt) {
    return temporaryFileName(name, temporaryTag(kTemporaryTagLength, attempt));
}

template <typename Call>
auto retryInterrupted(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// A file system that cannot sync at all (EINVAL, ENOTSUP) has still taken every byte; that is
// as saved as it gets there, and no reason to lose the lesson.
bool cannotSync(int errnoValue) {
    return errnoValue == EINVAL || errnoValue == ENOTSUP || errnoValue == EOPNOTSUPP;
}

// A file system without hard links (FAT, some network shares) keeps the backup as a copy.
bool linksUnsupported(int errnoValue) {
    return errnoValue == EPERM || errnoValue == ENOTSUP || errnoValue == EOPNOTSUPP ||
           errnoValue == ENOSYS || errnoValue == EMLINK;
}

// A name from outside (an upload) must not lead anywhere but into the folder.
bool plainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

}  // namespace

class ScoreFileStore {
public:
    ScoreFileStore(std::string folder, std::string name, FileOps& files,
                   const std::vector<std::string>* listing)
        : folder_(std::move(folder)), name_(std::move(name)), files_(files), listing_(listing) {}
    ~ScoreFileStore() {
        if (written_) {
            discardTemporary();
        }
    }
    ScoreFileStore(const ScoreFileStore&) = delete;
    ScoreFileStore& operator=(const ScoreFileStore&) = delete;

    // The new content under a temporary name of its own, not yet synced; false when that failed
    // (the result says why, and nothing is left behind).
    bool write(std::string_view bytes) {
        if (!plainFileName(name_)) {
            return fail(file_error::General, step::ScoreFileCreate);
        }
        listFolder();
        removeAbandonedTemporaries();
        if (!earlierFileMayBeReplaced() || !createTemporary()) {
            return false;
        }
        if (!writeAll(fd_, bytes, step::ScoreFileWrite)) {
            discardTemporary();
            return false;
        }
        written_ = true;
        return true;
    }

    // The written file synced; false when that failed (and nothing is left behind).
    bool sync() {
        if (!written_ || synced_) {
            return written_;
        }
        if (!syncAndClose()) {
            written_ = false;
            discardTemporary();
            return false;
        }
        synced_ = true;
        return true;
    }

    // The written file synced, the earlier one kept and the new one put in place.
    StoreResult finish() {
        if (!sync()) {
            return result_;
        }
        written_ = false;
        folderLock_ = files_.lockFolder(folder_);
        const bool placed = keepEarlierFile() && renameIntoPlace();
        if (folderLock_ >= 0) {
            files_.releaseLock(folderLock_);
            folderLock_ = -1;
        }
        if (!placed) {
            discardTemporary();
            return result_;
        }
        releaseLock();
        syncFolder();
        return result_;
    }

private:
    std::string path(const std::string& entry) const { return pathIn(folder_, entry); }

    bool fail(int code, int pgmStep) {
        result_.errorCode = code;
        result_.step = pgmStep;
        return false;
    }
    bool failFile(int errnoValue, int pgmStep) {
        result_.systemError = errnoValue;
        return fail(fileErrorCode(errnoValue), pgmStep);
    }
    bool failEntry(int errnoValue, int pgmStep) {
        result_.systemError = errnoValue;
        return fail(entryErrorCode(errnoValue), pgmStep);
    }

    void listFolder() {
        // Unlisted, backups are numbered from 1 up past the names already taken.
        if (listing_ != nullptr) {
            entries_ = listing_;
            return;
        }
        entries_ = &ownListing_;
        if (files_.listFolder(folder_, ownListing_) != 0) {
            ownListing_.clear();
        }
    }

    // A save cut short (a crash, a power cut) leaves its temporary file; the next save of the
    // same name takes it away, unless another program is still writing it.
    void removeAbandonedTemporaries() {
        for (const std::string& entry : *entries_) {
            if (isTemporaryOf(entry, name_)) {
                (void)files_.removeIfAbandoned(path(entry));
            }
        }
    }

    // A score file made read-only is one somebody wants kept as it is.
    bool earlierFileMayBeReplaced() {
        if (files_.checkWritable(path(name_)) == 0 || errno == ENOENT) {
            return true;
        }
        if (errno == EACCES) {
            return failFile(EACCES, step::ScoreFileCreate);
        }
        return true;  // anything else shows itself at the create
    }

    bool createTemporary() {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            temporary_ = path(temporaryName(name_, attempt));
            fd_ = retryInterrupted([&] { return files_.createNew(temporary_); });
            if (fd_ >= 0) {
                return true;
            }
            if (errno != EEXIST) {
                break;
            }
        }
        temporary_.clear();
        return failEntry(errno, step::ScoreFileCreate);
    }

    // A partial count is not yet a failure: the rest is offered again, and a file system that
    // is really full then refuses it with ENOSPC or takes nothing.
    bool writeAll(int fd, std::string_view bytes, int pgmStep) {
        while (!bytes.empty()) {
            const long written =
                retryInterrupted([&] { return files_.write(fd, bytes.data(), bytes.size()); });
            if (written < 0) {
                return failFile(errno, pgmStep);
            }
            if (written == 0) {
                return fail(file_error::DiskFull, pgmStep);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    bool syncAndClose() {
        if (retryInterrupted([&] { return files_.sync(fd_); }) < 0 && !cannotSync(errno)) {
            return failFile(errno, step::ScoreFileSync);
        }
        // Unlocked between its close and its rename, the file would look abandoned to another
        // program saving in the same folder, whose clean-up could take it away.
        lockHolder_ = files_.keepLock(fd_);
        const int fd = fd_;
        fd_ = -1;
        // On Linux the descriptor is released even when close reports EINTR, and the data is
        // already on the disk, so EINTR is no failure and close is never repeated.
        if (files_.close(fd) < 0 && errno != EINTR) {
            return failFile(errno, step::ScoreFileClose);
        }
        return true;
    }

    void discardTemporary() {
        const int kept = errno;
        if (fd_ >= 0) {
            files_.close(fd_);
            fd_ = -1;
        }
        if (!temporary_.empty()) {
            files_.remove(temporary_);
        }
        releaseLock();
        errno = kept;
    }

    void releaseLock() {
        if (lockHolder_ >= 0) {
            files_.releaseLock(lockHolder_);
            lockHolder_ = -1;
        }
    }

    long nextBackupNumber() const {
        long highest = 0;
        for (const std::string& entry : *entries_) {
            highest = std::max(highest, backupNumber(entry, name_));
        }
        return highest + 1;
    }

    // The earlier file gets a second name before the new one takes its place, so that one
    // complete version stands under the name at every moment.
    bool keepEarlierFile() {
        for (long number = nextBackupNumber();; ++number) {
            const std::string backup = path(backupFileName(name_, number));
            if (retryInterrupted([&] { return files_.link(path(name_), backup); }) == 0) {
                result_.backupName = backupFileName(name_, number);
                return true;
            }
            if (errno == ENOENT) {
                return true;  // no earlier file
            }
            if (errno == EEXIST) {
                continue;  // taken (the folder could not be listed, or another save took it)
            }
            if (linksUnsupported(errno)) {
                return copyEarlierFile(number);
            }
            return failEntry(errno, step::ScoreFileClose);
        }
    }

    // The copy is made under a temporary name and renamed to the backup's only when complete,
    // so that a save cut short leaves no partial backup either.
    bool copyEarlierFile(long number) {
        const int in = retryInterrupted([&] { return files_.openForReading(path(name_)); });
        if (in < 0) {
            return errno == ENOENT || failFile(errno, step::ScoreFileClose);
        }
        std::string content;
        char buffer[8192];
        long got;
        while ((got = retryInterrupted([&] { return files_.read(in, buffer, sizeof buffer); })) >
               0) {
            content.append(buffer, static_cast<std::size_t>(got));
        }
        const int readFailure = got < 0 ? errno : 0;
        files_.close(in);
        if (readFailure != 0) {
            return failFile(readFailure, step::ScoreFileClose);
        }

        std::string copy;
        int out = -1;
        for (int attempt = 0; attempt < kNameAttempts && out < 0; ++attempt) {
            copy = path(temporaryName(name_, kNameAttempts + attempt));
            out = retryInterrupted([&] { return files_.createNew(copy); });
            if (out < 0 && errno != EEXIST) {
                break;
            }
        }
        if (out < 0) {
            return failEntry(errno, step::ScoreFileClose);
        }
        bool ok = writeAll(out, content, step::ScoreFileClose);
        if (ok && retryInterrupted([&] { return files_.sync(out); }) < 0 && !cannotSync(errno)) {
            ok = failFile(errno, step::ScoreFileClose);
        }
        const int copyLock = files_.keepLock(out);
        if (files_.close(out) < 0 && errno != EINTR && ok) {
            ok = failFile(errno, step::ScoreFileClose);
        }
        for (; ok; ++number) {
            const std::string backup = backupFileName(name_, number);
            if (retryInterrupted([&] { return files_.renameNoReplace(copy, path(backup)); }) == 0) {
                result_.backupName = backup;
                if (copyLock >= 0) {
                    files_.releaseLock(copyLock);
                }
                return true;
            }
            if (errno != EEXIST) {
                ok = failEntry(errno, step::ScoreFileClose);
            }
        }
        const int kept = errno;
        files_.remove(copy);
        if (copyLock >= 0) {
            files_.releaseLock(copyLock);
        }
        errno = kept;
        return false;
    }

    bool renameIntoPlace() {
        if (retryInterrupted([&] { return files_.rename(temporary_, path(name_)); }) == 0) {
            temporary_.clear();
            return true;
        }
        const int failure = errno;
        // The earlier file stays under its name; its second name would only be a stray copy.
        if (!result_.backupName.empty()) {
            files_.remove(path(result_.backupName));
            result_.backupName.clear();
        }
        errno = failure;
        return failEntry(failure, step::ScoreFileClose);
    }

    void syncFolder() {
        // A folder that may be written but not read (a drop box) cannot be opened to sync it;
        // the file is in place all the same.
        if (retryInterrupted([&] { return files_.syncFolder(folder_); }) < 0 &&
            !cannotSync(errno) && errno != EACCES) {
            failFile(errno, step::ScoreFileSync);
        }
    }

    const std::string folder_;
    const std::string name_;
    FileOps& files_;
    bool written_ = false;  // the temporary file holds the new content, not yet in place
    bool synced_ = false;
    const std::vector<std::string>* listing_;  // given: read by the caller, shared
    std::vector<std::string> ownListing_;
    const std::vector<std::string>* entries_ = &ownListing_;
    std::string temporary_;
    int fd_ = -1;
    int lockHolder_ = -1;  // keeps the temporary file's lock from its close to its rename
    int folderLock_ = -1;  // holds the folder while the file is put in place
    StoreResult result_;
};

std::string StoreResult::problem() const {
    const std::string words =
        systemError != 0 ? systemErrorWords(systemError) : fileErrorWords(errorCode);
    return words + " (error " + std::to_string(errorCode) + " at " + std::to_string(step) + ")";
}

std::string pathIn(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

StoreResult storeScoreFile(const std::string& folder, const std::string& name,
                           std::string_view bytes, FileOps& files) {
    StagedScoreFile staged(folder, name, bytes, files);
    return staged.finish();
}

StagedScoreFile::StagedScoreFile(const std::string& folder, const std::string& name,
                                 std::string_view bytes, FileOps& files,
                                 const std::vector<std::string>* listing)
    : store_(std::make_unique<ScoreFileStore>(folder, name, files, listing)) {
    store_->write(bytes);
}

StagedScoreFile::~StagedScoreFile() = default;

bool StagedScoreFile::sync() {
    return store_->sync();
}

StoreResult StagedScoreFile::finish() {
    return store_->finish();
}

}  // namespace talmiro
