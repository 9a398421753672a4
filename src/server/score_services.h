// What the class server asks of the rest of the program: whether an upload is a score file and
// under which name it belongs, storing it, and the class report. Kept to plain functions so
// that the server can be tested with any of them replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/save_record.h"

namespace talmiro {

// A word list the class is taught: the file as it was read, its digest (sha256Digest of the
// bytes) and its title.
struct ServedWordList {
    std::string bytes;
    std::string digest;
    std::string title;
};

// Where the list a teacher chose on the server's pages is kept, inside the program folder.
inline constexpr const char* kClassWordsFile = "class-words.csv";

struct UploadCheck {
    std::string fileName;   // the name on disk, built from the file's own line 1
    std::string reason;     // empty when the upload is a well-formed score file
    std::string loginName;  // of the student, when the file has one
    std::string section;
    int wordsReached = 0;  // the words the drill came to

    bool accepted() const { return reason.empty(); }
};

struct StoreOutcome {
    std::string backupName;   // the name the earlier file is kept under; empty if there was none
    std::string problem;      // empty when the file is stored
    bool retryLater = false;  // the database cannot be reached now: worth sending again

    bool stored() const { return problem.empty(); }
};

struct ReportParts;
struct ReportFilter;

// A file written under a temporary name, its sync and its place still to come. A group's files
// are all written first and then finished side by side, so that their syncs reach the disk
// together instead of one after another. Destroyed unfinished, it leaves nothing behind.
class StagedFile {
public:
    virtual ~StagedFile() = default;
    // Syncs the file, and nothing else yet; a failure is told by finish().
    virtual void sync() {}
    // Syncs the file unless sync() has, and puts it in place (the folder's sync is left to
    // syncFolder); once.
    virtual StoreOutcome finish() = 0;
    // Puts it in place without syncing it, for a file whose content is kept elsewhere too (the
    // school's database): its file system is synced later, for many files at once. Once,
    // instead of finish().
    virtual StoreOutcome finishUnsynced() { return finish(); }
};

struct ClassReport {
    std::string page;         // class-report.html
    std::string studentsCsv;  // class-students.csv
    std::string wordsCsv;     // class-words.csv
    // Why the score folder could not be read; the report then shows this instead of results.
    std::string folderProblem;
    // What the report was made from, for the files made on request (gradebook, students' pages).
    std::shared_ptr<const ReportParts> parts;
};

// An upload's row in the school's database, kept before its file is exported.
struct DatabaseKeep {
    std::int64_t resultId = 0;
    bool exportedBefore = false;  // the same file was kept and exported before: not again
    std::string problem;          // empty when kept
    bool retryLater = false;
    std::string startedFrom;  // where the student's lesson started, when it is noted
};

struct ResultToKeep;

// The names in the score folders, read once for the files of one group rather than once for
// each (a listing of a full folder for each of a thousand uploads was most of their writing).
// A group holds each name once, and its lane's group before it has finished, so a listing made
// at the group's start holds every earlier file and leftover of its names. Thread-safe.
class FolderListing {
public:
    FolderListing() = default;
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // Read at the first call for `folder`; nullptr when it cannot be read (then each store
    // reads it again itself).
    const std::vector<std::string>* of(const std::string& folder);
    // For a group whose files all go in one folder, that folder held while they are put in
    // place (its lock, which each store takes to put its file in place) rather than each
    // taking turns for it; released by release() or with the listing. A group of several
    // folders holds none: its stores, each taking one folder's lock at a time, never wait for
    // a lock while holding another.
    void holdIfOne();
    void release();
    bool holds(const std::string& folder);

private:
    struct Folder {
        std::optional<std::vector<std::string>> names;
        int lock = -1;
    };
    std::mutex mutex_;
    std::map<std::string, Folder> folders_;
};

struct ScoreServices {
    std::function<UploadCheck(std::string_view bytes)> checkUpload;
    // Writes an upload's file; its finish() syncs it and puts it in place, keeping the earlier
    // one as its backup (see StagedFile). A failure to write is the outcome of finish().
    std::function<std::unique_ptr<StagedFile>(const std::string& fileName, std::string_view bytes,
                                              FolderListing& listing)>
        store;
    std::function<ClassReport()> buildReport;
    // What a report of the results `filter` keeps is made from, gathered now. Unset: only the
    // report of every result (buildReport).
    std::function<std::shared_ptr<const ReportParts>(const ReportFilter& filter)> gatherReport;
    // Syncs the folders that `store` and `storeRecord` put files in, once for the uploads
    // stored together; empty when it succeeded, otherwise the problem in words.
    std::function<std::string()> syncFolder;
    // Syncs the file system of the folders that `store` and `storeRecord` put files in, with
    // every file put in place there unsynced (finishUnsynced) and its folder; empty when it
    // succeeded. Unset: files are never put in place unsynced.
    std::function<std::string()> syncFileSystem;
    // Told when a sync of a file system failed after the answers (the files stay noted as not
    // exported, and the next start writes them again from the database).
    std::function<void(const std::string& problem)> fileSystemSyncFailed;
    // Writes the record of an upload, kept beside its score file once finished (with the
    // file's own outcome: the problem in words, empty when kept). Unset: no records.
    std::function<std::unique_ptr<StagedFile>(const SaveRecord& record)> storeRecord;
    // Keeps a list the teacher made the class's as .talmiro/class-words.csv, so that the next
    // start teaches it too, and its copy by its digest; empty when kept, otherwise the problem
    // in words. Unset: the choice lasts until the server stops.
    std::function<std::string(const ServedWordList& list)> keepClassList;
    // The list named by a well-formed digest, when the score folder keeps a copy of it (one
    // taught before a restart); nullopt otherwise. Unset: only the lists of this run are known.
    std::function<std::optional<ListIdentity>(const std::string& digest)> keptList;
    // Keeps the uploads of a group in the database in one transaction, before any of their
    // files is written; one outcome each. Unset: no database.
    std::function<std::vector<DatabaseKeep>(const std::vector<ResultToKeep>& results)>
        keepInDatabase;
    // Notes that these results are in the folder now (in the database at once or with the
    // next group).
    std::function<void(const std::vector<std::int64_t>& resultIds)> markExported;
    // The bytes the score folder holds now (measured once; unset: not limited).
    std::function<std::uint64_t()> folderBytes;
};

// A store done in one step, when its group finishes it: `store` runs there (for stores that
// have no two steps, and in tests).
std::unique_ptr<StagedFile> storedAtFinish(std::function<StoreOutcome()> store);

// Empty when score files can be stored in `folder`; otherwise one line naming the folder and
// the reason.
std::string scoreFolderProblemLine(const std::string& folder);

// A score file dated more than this far from the server's own clock is refused: its date
// would misplace it among the student's attempts.
inline constexpr int kMaxDaysFromServerClock = 2;

// The check of an upload as folderScoreServices makes it, at the server's date `today`
// (year, month, day).
UploadCheck checkScoreFileUpload(std::string_view bytes, int year, int month, int day);

// The program's own score-file reading, storing and report, for the score folder `folder`.
ScoreServices folderScoreServices(const std::string& folder);

}  // namespace talmiro
