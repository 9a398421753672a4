#include "server/score_services.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "data/word_points.h"
#include "records/file_ops.h"
#include "records/hidden_folder.h"
#include "records/save_record_store.h"
#include "records/score_file.h"
#include "records/score_file_reader.h"
#include "records/score_folder_check.h"
#include "records/score_store.h"
#include "report/class_csv.h"
#include "report/class_page.h"
#include "report/class_results.h"
#include "report/score_folder.h"
#include "server/kept_lists.h"
#include "server/local_clock.h"
#include "server/report_routes.h"

namespace talmiro {

namespace {

long daysSinceEpoch(int year, int month, int day) {
    // Days from civil (proleptic Gregorian), so that no time zone enters the comparison.
    year -= month <= 2 ? 1 : 0;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// A folder sync that is left for the server to make once for a group of uploads; with
// `leaveFileSyncs`, the files' own syncs too (their file system synced later, at once).
class FolderSyncLeftOut : public FileOps {
public:
    explicit FolderSyncLeftOut(FileOps& files, std::function<bool()> held = nullptr)
        : folderHeld_(std::move(held)), files_(files) {}
    bool leaveFileSyncs = false;
    int createNew(const std::string& path) override { return files_.createNew(path); }
    int openForReading(const std::string& path) override { return files_.openForReading(path); }
    long write(int fd, const void* data, std::size_t size) override {
        return files_.write(fd, data, size);
    }
    long read(int fd, void* data, std::size_t size) override { return files_.read(fd, data, size); }
    int sync(int fd) override { return leaveFileSyncs ? 0 : files_.sync(fd); }
    int close(int fd) override { return files_.close(fd); }
    int link(const std::string& existing, const std::string& newPath) override {
        return files_.link(existing, newPath);
    }
    int rename(const std::string& from, const std::string& to) override {
        return files_.rename(from, to);
    }
    int renameNoReplace(const std::string& from, const std::string& to) override {
        return files_.renameNoReplace(from, to);
    }
    int remove(const std::string& path) override { return files_.remove(path); }
    int checkWritable(const std::string& path) override { return files_.checkWritable(path); }
    int removeIfAbandoned(const std::string& path) override {
        return files_.removeIfAbandoned(path);
    }
    int keepLock(int fd) override { return files_.keepLock(fd); }
    // Held by the caller already: a second lock of the same folder would wait for itself.
    int lockFolder(const std::string& folder) override {
        return folderHeld_ && folderHeld_() ? -1 : files_.lockFolder(folder);
    }
    void releaseLock(int handle) override { files_.releaseLock(handle); }
    int listFolder(const std::string& folder, std::vector<std::string>& names) override {
        return files_.listFolder(folder, names);
    }
    int syncFolder(const std::string&) override { return 0; }

private:
    std::function<bool()> folderHeld_;
    FileOps& files_;
};

std::string syncFolderProblem(const std::string& folder) {
    int result;
    do {
        result = systemFileOps().syncFolder(folder);
    } while (result < 0 && errno == EINTR);
    // As the store itself: a folder that cannot be synced at all, or not opened to sync (a drop
    // box), holds the files all the same.
    if (result == 0 || errno == EINVAL || errno == ENOTSUP || errno == EACCES) {
        return "";
    }
    return std::string("the folder's sync failed: ") + std::strerror(errno);
}

// The folder holding the uploads' save records, synced with the score folder once a group.
std::string savesFolderIn(const std::string& scoreFolder) {
    return programFolderIn(scoreFolder) + "/saves";
}

// One sync of the whole file system holding `folder` (and the records' folder, were it on
// another): the data and the names of every file put there since, however many. Since Linux
// 5.8 it reports a failed write-back of any of them.
std::string syncFileSystemProblem(const std::string& folder) {
    std::string problem;
    dev_t synced = 0;
    bool any = false;
    for (const std::string& path : {folder, savesFolderIn(folder)}) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT && problem.empty()) {
                problem = "cannot open " + path + " to sync it: " + std::strerror(errno);
            }
            continue;
        }
        struct stat status {};
        if (::fstat(fd, &status) == 0 && !(any && status.st_dev == synced)) {
            if (::syncfs(fd) != 0 && problem.empty()) {
                problem = std::string("the file system's sync failed: ") + std::strerror(errno);
            }
            synced = status.st_dev;
            any = true;
        }
        ::close(fd);
    }
    return problem;
}

// Written beside its place under a name of this writer's own, synced, then renamed over it:
// a reader finds the old file or the new one, never half of one. The temporary name is not one
// that a save's clearing of abandoned temporary files takes, so that uploads stored side by
// side never take each other's. The folder's sync is the caller's.
class StagedReplace final : public StagedFile {
public:
    StagedReplace(const std::string& folder, const std::string& name, std::string_view bytes)
        : path_(folder + "/" + name) {
        static std::atomic<unsigned long> written{0};
        temporary_ =
            path_ + "." + std::to_string(::getpid()) + "-" + std::to_string(++written) + ".part";
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            problem_ = "cannot write " + temporary_ + ": " + std::strerror(errno);
            temporary_.clear();
            return;
        }
        if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            problem_ = "cannot keep " + path_ + ": " + std::strerror(errno);
            discard();
        }
    }
    ~StagedReplace() override { discard(); }

    void sync() override {
        if (!problem_.empty() || fd_ < 0) {
            return;
        }
        const bool synced = ::fsync(fd_) == 0;
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        if (!synced) {
            problem_ = "cannot keep " + path_ + ": " + std::strerror(error);
            discard();
        }
    }

    StoreOutcome finish() override {
        sync();
        return place();
    }

    StoreOutcome finishUnsynced() override {
        if (problem_.empty() && fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        return place();
    }

private:
    StoreOutcome place() {
        if (!problem_.empty() || temporary_.empty()) {
            return {"", problem_.empty() ? "finished twice" : problem_};
        }
        if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
            const std::string problem = "cannot keep " + path_ + ": " + std::strerror(errno);
            discard();
            return {"", problem};
        }
        temporary_.clear();
        return {};
    }

    void discard() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (!temporary_.empty()) {
            ::unlink(temporary_.c_str());
            temporary_.clear();
        }
    }

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    std::string problem_;
};

std::string keepFileAtomically(const std::string& folder, const std::string& name,
                               std::string_view bytes) {
    StagedReplace staged(folder, name, bytes);
    const StoreOutcome kept = staged.finish();
    if (!kept.stored()) {
        return kept.problem;
    }
    const std::string folderProblem = syncFolderProblem(folder);
    return folderProblem.empty() ? "" : "cannot keep " + folder + "/" + name + ": " + folderProblem;
}

// A score file written as storeScoreFile would, its folder's sync left to the group's.
class StagedScoreUpload final : public StagedFile {
public:
    // The caller may hold the folder's lock while the file is put in place (see
    // FolderListing), `listing` lasting until then.
    StagedScoreUpload(const std::string& folder, const std::string& name, std::string_view bytes,
                      FolderListing& listing)
        : files_(systemFileOps(), [&listing, folder] { return listing.holds(folder); }),
          staged_(folder, name, bytes, files_, listing.of(folder)) {}

    void sync() override { staged_.sync(); }

    StoreOutcome finish() override {
        const StoreResult result = staged_.finish();
        return result.stored() ? StoreOutcome{result.backupName, ""}
                               : StoreOutcome{"", result.problem()};
    }

    StoreOutcome finishUnsynced() override {
        files_.leaveFileSyncs = true;
        return finish();
    }

private:
    FolderSyncLeftOut files_;
    StagedScoreFile staged_;
};

class StoredAtFinish final : public StagedFile {
public:
    explicit StoredAtFinish(std::function<StoreOutcome()> store) : store_(std::move(store)) {}
    StoreOutcome finish() override { return store_(); }

private:
    std::function<StoreOutcome()> store_;
};

std::string madeNow() {
    return localNowText("%Y-%m-%d %H:%M");
}

}  // namespace

FolderListing::~FolderListing() {
    release();
}

void FolderListing::holdIfOne() {
    std::lock_guard lock(mutex_);
    if (folders_.size() != 1 || folders_.begin()->second.lock >= 0) {
        return;
    }
    const std::string& folder = folders_.begin()->first;
    // The same lock as a store's own (see StagedScoreFile).
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked < 0 && errno == EINTR);
    if (locked == 0) {
        folders_.begin()->second.lock = fd;
    } else {
        ::close(fd);
    }
}

void FolderListing::release() {
    std::lock_guard lock(mutex_);
    for (auto& [path, folder] : folders_) {
        if (folder.lock >= 0) {
            ::close(folder.lock);
            folder.lock = -1;
        }
    }
}

const std::vector<std::string>* FolderListing::of(const std::string& folder) {
    std::lock_guard lock(mutex_);
    auto found = folders_.find(folder);
    if (found == folders_.end()) {
        found = folders_.emplace(folder, Folder{}).first;
        std::vector<std::string> names;
        if (systemFileOps().listFolder(folder, names) == 0) {
            found->second.names = std::move(names);
        }
    }
    return found->second.names ? &*found->second.names : nullptr;
}

bool FolderListing::holds(const std::string& folder) {
    std::lock_guard lock(mutex_);
    const auto found = folders_.find(folder);
    return found != folders_.end() && found->second.lock >= 0;
}

std::unique_ptr<StagedFile> storedAtFinish(std::function<StoreOutcome()> store) {
    return std::make_unique<StoredAtFinish>(std::move(store));
}

UploadCheck checkScoreFileUpload(std::string_view bytes, int year, int month, int day) {
    const ScoreFileReading reading = parseScoreFile(bytes);
    if (!reading) {
        UploadCheck refused;
        refused.reason = reading.reason();
        return refused;
    }
    const SavedResults& record = reading.record();
    const long apart =
        daysSinceEpoch(record.savedAt.year, record.savedAt.month, record.savedAt.day) -
        daysSinceEpoch(year, month, day);
    if (apart > kMaxDaysFromServerClock || apart < -kMaxDaysFromServerClock) {
        UploadCheck refused;
        refused.reason =
            "the file's date is far from the server's clock (check the date of the student's "
            "machine)";
        return refused;
    }
    UploadCheck check;
    // The reader has checked that the name on line 1 is the one the login and section give.
    check.fileName = diskFileName(record.nameOnLine1);
    check.loginName = record.loginName;
    check.section = record.section;
    for (const WordResult& word : record.words) {
        check.wordsReached += word.reached ? 1 : 0;
    }
    return check;
}

std::string scoreFolderProblemLine(const std::string& folder) {
    const Result<void> checked = scoreFolderCheckLine(folder);
    return checked ? "" : checked.error();
}

ScoreServices folderScoreServices(const std::string& folder) {
    ScoreServices services;
    services.checkUpload = [](std::string_view bytes) {
        const std::tm local = localNow();
        return checkScoreFileUpload(bytes, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    };
    services.keepClassList = [folder](const ServedWordList& list) {
        const Result<void> copied = storeListCopy(folder, list.digest, list.bytes, systemFileOps());
        return copied ? keepFileAtomically(programFolderIn(folder), kClassWordsFile, list.bytes)
                      : copied.error();
    };
    services.store = [folder](const std::string& name, std::string_view bytes,
                              FolderListing& listing) -> std::unique_ptr<StagedFile> {
        return std::make_unique<StagedScoreUpload>(folder, name, bytes, listing);
    };
    // The record's folder is synced by syncFolder below, once for the group's records, which
    // are all written before it.
    services.storeRecord = [folder](const SaveRecord& record) -> std::unique_ptr<StagedFile> {
        const std::string saves = savesFolderIn(folder);
        Result<void> made = makeOwnFolder(programFolderIn(folder));
        if (made) {
            made = makeOwnFolder(saves);
        }
        if (!made) {
            return storedAtFinish([problem = made.error()] { return StoreOutcome{"", problem}; });
        }
        const std::string name = saveRecordPath(record.scoreFileDigest).substr(6);  // "saves/"
        return std::make_unique<StagedReplace>(saves, name, saveRecordText(record));
    };
    services.keptList = [folder](const std::string& digest) {
        return keptListCopy(folder, digest);
    };
    services.syncFolder = [folder] {
        const std::string problem = syncFolderProblem(folder);
        if (!problem.empty()) {
            return problem;
        }
        // The records' folder made by an upload's record; none there before the first.
        const std::string saves = savesFolderIn(folder);
        std::error_code error;
        return std::filesystem::is_directory(saves, error) ? syncFolderProblem(saves) : "";
    };
    services.syncFileSystem = [folder] { return syncFileSystemProblem(folder); };
    services.folderBytes = [folder] {
        std::uint64_t total = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            std::error_code sizeError;
            const auto size = entry.file_size(sizeError);
            total += sizeError ? 0 : size;
        }
        return total;
    };
    services.gatherReport = [folder](const ReportFilter& filter) {
        return folderReportParts(folder, filter);
    };
    services.buildReport = [folder] {
        return reportFromParts(folderReportParts(folder, {}), madeNow());
    };
    return services;
}

}  // namespace talmiro
