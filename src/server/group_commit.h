// Stores the uploads that arrive together as one group: all of the group's files (score files
// and records) are written, then all synced side by side, then put in place, then each folder
// is synced once for all of them, and only then is each upload answered. Every answer still
// means its files are on disk; the group's syncs reach the disk together instead of one after
// another. A few groups are under way at once, each name always in the same lane, so that the
// uploads under one name keep their order of arrival (each keeps the one before it as its
// backup). The lanes' groups that reach the database while it is busy are kept together in its
// next transaction, as its writes take turns anyway. An upload the database keeps is durable
// with its commit: its files are answered once in place, and synced after, many at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/school_store.h"
#include "server/score_services.h"

namespace talmiro {

struct StoreRequest {
    std::string fileName;
    std::string bytes;
    // Called once, on the committer's thread: the store's outcome, and whether the folder's
    // sync confirmed it (false with a stored file: in place, but perhaps not yet on disk).
    std::function<void(const StoreOutcome& outcome, bool confirmed, const std::string& syncProblem)>
        done;
    // Called on the store's thread once the file is stored, side by side with the group's
    // other files and before the folder's sync: what is kept beside the file (its record).
    std::function<void()> beside;
    // The upload's row for the school's database (with keepInDatabase set).
    std::shared_ptr<const ResultToKeep> row;
    // The record kept beside the file (services.storeRecord): written and synced with the
    // group's files. Before `done`, `recordProblem` is given why it could not be kept (left
    // empty when it was).
    std::shared_ptr<const SaveRecord> record;
    std::shared_ptr<std::string> recordProblem;
    // Where the upload's files go (its class's folder); null: the committer's own services.
    // The database's keeping is always the committer's, so that the uploads of every class
    // that arrive together share its transactions.
    std::shared_ptr<const ScoreServices> services;
    // Uploads of one key keep their order of arrival (each keeps the one before it as its
    // backup); empty: the file name, as in one folder.
    std::string orderKey;
    // Given: the row's outcome in the database, filled in before `done`.
    std::shared_ptr<DatabaseKeep> kept;
};

class GroupCommitter {
public:
    // `maxQueued` uploads wait at most; one beyond is refused at once by submit().
    GroupCommitter(ScoreServices services, int parallelStores, std::size_t maxQueued,
                   int lanes = 4);
    ~GroupCommitter();
    GroupCommitter(const GroupCommitter&) = delete;
    GroupCommitter& operator=(const GroupCommitter&) = delete;

    bool submit(StoreRequest request);
    // The groups being stored are finished; uploads still waiting are answered with `problem`.
    void stop(const std::string& problem);

private:
    class Lane;
    class DatabaseBatches;
    class FileSystemSyncs;
    ScoreServices services_;
    std::unique_ptr<DatabaseBatches> database_;
    std::unique_ptr<FileSystemSyncs> fileSyncs_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::mutex stopMutex_;
};

}  // namespace talmiro
