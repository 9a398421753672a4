#include "server/group_commit.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

namespace talmiro {

namespace {

// The uploads of a group whose files (a score file and a record each) are open at once, between
// their writing and their sync: the server's descriptors are also its connections'.
constexpr std::size_t kUploadsOpenAtOnce = 256;

DatabaseKeep notKept(std::string problem) {
    DatabaseKeep keep;
    keep.problem = std::move(problem);
    return keep;
}

// Kept uploads whose files are still being stored, at most this many times the queue's own
// limit: beyond, the queue waits for them (the placer then being what a burst waits for),
// while the uploads waiting for their transaction are refused only past the limit itself.
constexpr std::size_t kPlacedPerQueued = 4;

const std::string& orderKeyOf(const StoreRequest& request) {
    return request.orderKey.empty() ? request.fileName : request.orderKey;
}

}  // namespace

// One transaction at a time: the groups that come while one runs wait for it and then go in
// the next one together, kept by whichever of their lanes comes first.
class GroupCommitter::DatabaseBatches {
public:
    explicit DatabaseBatches(const ScoreServices& services) : services_(services) {}

    std::vector<DatabaseKeep> keep(const std::vector<ResultToKeep>& rows) {
        std::unique_lock lock(mutex_);
        if (!open_) {
            open_ = std::make_shared<Batch>();
        }
        const std::shared_ptr<Batch> batch = open_;
        const std::size_t first = batch->rows.size();
        batch->rows.insert(batch->rows.end(), rows.begin(), rows.end());
        done_.wait(lock, [&] { return batch->done || !running_; });
        if (!batch->done) {
            running_ = true;
            open_.reset();
            lock.unlock();
            std::vector<DatabaseKeep> kept;
            try {
                kept = services_.keepInDatabase(batch->rows);
            } catch (const std::exception& error) {
                kept.assign(batch->rows.size(),
                            notKept(std::string("the database did not keep it: ") + error.what()));
            }
            kept.resize(batch->rows.size(), notKept("the database did not keep it"));
            lock.lock();
            batch->kept = std::move(kept);
            batch->done = true;
            running_ = false;
            done_.notify_all();
        }
        return {batch->kept.begin() + static_cast<long>(first),
                batch->kept.begin() + static_cast<long>(first + rows.size())};
    }

private:
    struct Batch {
        std::vector<ResultToKeep> rows;
        std::vector<DatabaseKeep> kept;
        bool done = false;
    };
    const ScoreServices& services_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::shared_ptr<Batch> open_;  // filling while the transaction before runs
    bool running_ = false;
};

// The file systems of the files put in place unsynced, synced one after another as they come:
// the groups that come while one sync runs share the next. Their uploads are noted as exported
// only once their file system's sync has succeeded.
class GroupCommitter::FileSystemSyncs {
public:
    explicit FileSystemSyncs(const ScoreServices& services)
        : services_(services), thread_([this] { run(); }) {}

    // `in[k]`: where the upload `resultIds[k]` was put (null: the committer's own folder).
    void add(std::vector<std::int64_t> resultIds,
             std::vector<std::shared_ptr<const ScoreServices>> in) {
        {
            std::lock_guard lock(mutex_);
            waitingIds_.insert(waitingIds_.end(), resultIds.begin(), resultIds.end());
            waitingIn_.insert(waitingIn_.end(), in.begin(), in.end());
        }
        ready_.notify_one();
    }

    // What is waiting is synced first.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [&] { return stopping_ || !waitingIds_.empty(); });
            if (waitingIds_.empty()) {
                return;
            }
            std::vector<std::int64_t> ids = std::exchange(waitingIds_, {});
            std::vector<std::shared_ptr<const ScoreServices>> in = std::exchange(waitingIn_, {});
            lock.unlock();
            std::map<const ScoreServices*, bool> synced;
            for (const auto& services : in) {
                const ScoreServices& own = services ? *services : services_;
                if (synced.find(&own) == synced.end()) {
                    const std::string problem = own.syncFileSystem();
                    synced[&own] = problem.empty();
                    if (!problem.empty() && services_.fileSystemSyncFailed) {
                        services_.fileSystemSyncFailed(problem);
                    }
                }
            }
            std::vector<std::int64_t> exported;
            for (std::size_t k = 0; k < ids.size(); ++k) {
                if (synced[in[k] ? in[k].get() : &services_]) {
                    exported.push_back(ids[k]);
                }
            }
            if (services_.markExported && !exported.empty()) {
                try {
                    services_.markExported(exported);
                } catch (const std::exception&) {
                    // In the folder all the same; the next start notes them.
                }
            }
            lock.lock();
        }
    }

    const ScoreServices& services_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::int64_t> waitingIds_;
    std::vector<std::shared_ptr<const ScoreServices>> waitingIn_;
    bool stopping_ = false;
    std::thread thread_;
};

class GroupCommitter::Lane {
public:
    Lane(const ScoreServices& services, DatabaseBatches& database, FileSystemSyncs* fileSyncs,
         int parallelStores, std::size_t maxQueued)
        : services_(services),
          database_(database),
          fileSyncs_(fileSyncs),
          parallelStores_(parallelStores < 1 ? 1 : parallelStores),
          maxQueued_(maxQueued < 1 ? 1 : maxQueued),
          thread_([this] { run(); }) {}

    bool submit(StoreRequest& request) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || waiting_.size() >= maxQueued_) {
                return false;
            }
            waiting_.push_back(std::move(request));
        }
        ready_.notify_one();
        return true;
    }

    void stop(const std::string& problem) {
        {
            std::lock_guard lock(mutex_);
            if (!stopping_) {
                stopping_ = true;
                stopProblem_ = problem;
            }
        }
        ready_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    // A group kept in the database, its files still to be stored.
    struct Kept {
        std::deque<StoreRequest> group;
        std::vector<DatabaseKeep> keeps;
    };

    // The lane's thread keeps each group in the database and hands it on to the placer, which
    // stores the groups' files in the same order: the next group's transaction runs while the
    // files of the one before are being written.
    void run() {
        std::thread placer([this] { place(); });
        for (;;) {
            std::deque<StoreRequest> group;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] {
                    return stopping_ ||
                           (!waiting_.empty() && placing_ < kPlacedPerQueued * maxQueued_);
                });
                if (stopping_) {
                    for (StoreRequest& request : waiting_) {
                        request.done(StoreOutcome{"", stopProblem_}, false, "");
                    }
                    waiting_.clear();
                    break;
                }
                takeGroup(group);
            }
            Kept kept;
            kept.keeps = keepInDatabase(group);
            kept.group = std::move(group);
            {
                std::lock_guard lock(mutex_);
                placing_ += kept.group.size();
                toPlace_.push_back(std::move(kept));
            }
            placeReady_.notify_one();
        }
        // The groups kept are stored first.
        {
            std::lock_guard lock(mutex_);
            placerEnd_ = true;
        }
        placeReady_.notify_one();
        placer.join();
        endHelpers();
    }

    void place() {
        for (;;) {
            Kept kept;
            {
                std::unique_lock lock(mutex_);
                placeReady_.wait(lock, [&] { return placerEnd_ || !toPlace_.empty(); });
                if (toPlace_.empty()) {
                    return;
                }
                kept = std::move(toPlace_.front());
                toPlace_.pop_front();
                takeAlong(kept);
            }
            storeGroup(kept.group, kept.keeps);
            {
                std::lock_guard lock(mutex_);
                placing_ -= kept.group.size();
            }
            ready_.notify_one();
        }
    }

    void endHelpers() {
        {
            std::lock_guard lock(workMutex_);
            helpersEnd_ = true;
        }
        workReady_.notify_all();
        for (std::thread& helper : helpers_) {
            helper.join();
        }
    }

    // The groups kept after `kept` that came while its placer was busy, stored with it as long
    // as no name comes twice: their files' syncs and their folders' are then shared as well.
    void takeAlong(Kept& kept) {
        std::set<std::string> keys;
        for (const StoreRequest& request : kept.group) {
            keys.insert(orderKeyOf(request));
        }
        while (!toPlace_.empty()) {
            Kept& next = toPlace_.front();
            const bool disjoint = std::none_of(
                next.group.begin(), next.group.end(),
                [&](const StoreRequest& request) { return keys.count(orderKeyOf(request)) > 0; });
            if (!disjoint) {
                return;
            }
            for (const StoreRequest& request : next.group) {
                keys.insert(orderKeyOf(request));
            }
            // Without a database neither has outcomes; with one, both have one for each upload.
            if (kept.keeps.size() < kept.group.size() && !next.keeps.empty()) {
                kept.keeps.resize(kept.group.size());
            }
            kept.keeps.insert(kept.keeps.end(), next.keeps.begin(), next.keeps.end());
            for (StoreRequest& request : next.group) {
                kept.group.push_back(std::move(request));
            }
            if (kept.keeps.size() < kept.group.size() && !kept.keeps.empty()) {
                kept.keeps.resize(kept.group.size());
            }
            toPlace_.pop_front();
        }
    }

    // The first waiting upload of each name: a group's answers wait for its slowest store, so a
    // name's later uploads go in the groups that follow instead of lengthening this one.
    void takeGroup(std::deque<StoreRequest>& group) {
        std::set<std::string> names;
        std::deque<StoreRequest> later;
        for (StoreRequest& request : waiting_) {
            if (names.insert(orderKeyOf(request)).second) {
                group.push_back(std::move(request));
            } else {
                later.push_back(std::move(request));
            }
        }
        waiting_.swap(later);
    }

    // Runs `task` for 0 .. count-1, on the lane's own thread and its helpers side by side, and
    // returns once every one has run.
    void forEach(std::size_t count, const std::function<void(std::size_t)>& task) {
        if (helpers_.empty() && parallelStores_ > 1) {
            for (int i = 1; i < parallelStores_; ++i) {
                helpers_.emplace_back([this] { help(); });
            }
        }
        {
            std::lock_guard lock(workMutex_);
            task_ = &task;
            count_ = count;
            next_ = 0;
            busyHelpers_ = static_cast<int>(helpers_.size());
            ++round_;
        }
        workReady_.notify_all();
        takeTasks();
        std::unique_lock lock(workMutex_);
        workDone_.wait(lock, [&] { return busyHelpers_ == 0; });
        task_ = nullptr;
    }

    // Takes the round's tasks one at a time until none is left.
    void takeTasks() {
        for (;;) {
            const std::function<void(std::size_t)>* task;
            std::size_t n;
            {
                std::lock_guard lock(workMutex_);
                if (task_ == nullptr || next_ >= count_) {
                    return;
                }
                task = task_;
                n = next_++;
            }
            (*task)(n);
        }
    }

    void help() {
        unsigned long seen = 0;
        for (;;) {
            {
                std::unique_lock lock(workMutex_);
                workReady_.wait(lock, [&] { return helpersEnd_ || round_ != seen; });
                if (helpersEnd_) {
                    return;
                }
                seen = round_;
            }
            takeTasks();
            {
                std::lock_guard lock(workMutex_);
                --busyHelpers_;
            }
            workDone_.notify_all();
        }
    }

    // A group holds each name once (see takeGroup), so its uploads are stored side by side.
    // After the database, for the whole group in one transaction: a file is exported only
    // once its row is kept, and one kept and exported before is not written again.
    void storeGroup(std::deque<StoreRequest>& group, const std::vector<DatabaseKeep>& keeps) {
        std::vector<StoreOutcome> outcomes(group.size());
        for (std::size_t i = 0; i < group.size() && i < keeps.size(); ++i) {
            if (group[i].kept) {
                *group[i].kept = keeps[i];
            }
        }
        std::vector<std::size_t> toStore;
        std::vector<bool> skip(group.size(), false);
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (i < keeps.size() && !keeps[i].problem.empty()) {
                outcomes[i] = StoreOutcome{"", keeps[i].problem, keeps[i].retryLater};
                skip[i] = true;
            } else if (i < keeps.size() && keeps[i].exportedBefore) {
                skip[i] = true;
            } else {
                toStore.push_back(i);
            }
        }
        // An upload that the database keeps is answered once its files are in place; their file
        // system is synced after, for many groups at once, and only then are they noted as
        // exported (a start finds any that a stop or a power cut left out).
        std::vector<bool> unsynced(group.size(), false);
        for (const std::size_t i : toStore) {
            unsynced[i] = group[i].row && servicesOf(group[i]).syncFileSystem != nullptr &&
                          fileSyncs_ != nullptr;
        }
        storeInSteps(group, toStore, outcomes, unsynced);
        std::vector<std::int64_t> placed;
        std::vector<std::shared_ptr<const ScoreServices>> placedIn;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (unsynced[i] && outcomes[i].stored()) {
                placed.push_back(i < keeps.size() ? keeps[i].resultId : 0);
                placedIn.push_back(group[i].services);
            }
            if (unsynced[i] || skip[i]) {
                group[i].done(outcomes[i], outcomes[i].stored(), "");
            }
        }
        if (!placed.empty()) {
            fileSyncs_->add(std::move(placed), std::move(placedIn));
        }
        // Each folder of the group's other stored files synced once, for all of them.
        std::map<const ScoreServices*, std::string> syncProblems;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (!unsynced[i] && !skip[i] && outcomes[i].stored()) {
                syncProblems.emplace(&servicesOf(group[i]), std::string());
            }
        }
        for (auto& [services, problem] : syncProblems) {
            problem = services->syncFolder ? services->syncFolder() : std::string();
        }
        const auto syncProblemOf = [&](std::size_t i) {
            const auto found = syncProblems.find(&servicesOf(group[i]));
            return found == syncProblems.end() ? std::string() : found->second;
        };
        if (!keeps.empty() && services_.markExported) {
            std::vector<std::int64_t> exported;
            for (std::size_t i = 0; i < keeps.size(); ++i) {
                if (!skip[i] && !unsynced[i] && outcomes[i].stored() && syncProblemOf(i).empty()) {
                    exported.push_back(keeps[i].resultId);
                }
            }
            try {
                services_.markExported(exported);
            } catch (const std::exception&) {
                // Kept and in the folder all the same; the next start exports them again.
            }
        }
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (!unsynced[i] && !skip[i]) {
                const std::string syncProblem = syncProblemOf(i);
                group[i].done(outcomes[i], outcomes[i].stored() && syncProblem.empty(),
                              syncProblem);
            }
        }
    }

    const ScoreServices& servicesOf(const StoreRequest& request) const {
        return request.services ? *request.services : services_;
    }

    // Every file of the group written first, score files and records, and only then each synced
    // and put in place: syncs made while the others are still being written each wait for a
    // commit of the disk's journal of their own, while those made together share a few. A large
    // group goes in parts, each file being open from its writing to its sync.
    // `unsynced[i]`: group[i]'s files are put in place without their syncs.
    void storeInSteps(std::deque<StoreRequest>& group, const std::vector<std::size_t>& toStore,
                      std::vector<StoreOutcome>& outcomes, const std::vector<bool>& unsynced) {
        FolderListing listing;
        for (std::size_t start = 0; start < toStore.size(); start += kUploadsOpenAtOnce) {
            const std::size_t end = std::min(toStore.size(), start + kUploadsOpenAtOnce);
            storeInSteps(group,
                         std::vector<std::size_t>(toStore.begin() + static_cast<long>(start),
                                                  toStore.begin() + static_cast<long>(end)),
                         outcomes, unsynced, listing);
        }
    }

    void storeInSteps(std::deque<StoreRequest>& group, const std::vector<std::size_t>& toStore,
                      std::vector<StoreOutcome>& outcomes, const std::vector<bool>& unsynced,
                      FolderListing& listing) {
        std::vector<std::unique_ptr<StagedFile>> files(toStore.size());
        std::vector<std::unique_ptr<StagedFile>> records(toStore.size());
        forEach(toStore.size(), [&](std::size_t n) {
            const StoreRequest& request = group[toStore[n]];
            const ScoreServices& services = servicesOf(request);
            files[n] = services.store(request.fileName, request.bytes, listing);
            if (request.record && services.storeRecord) {
                records[n] = services.storeRecord(*request.record);
            }
        });
        // The syncs of the score files and the records together; then the files put in place.
        forEach(2 * toStore.size(), [&](std::size_t n) {
            const std::size_t upload = n < toStore.size() ? n : n - toStore.size();
            StagedFile* staged = n < toStore.size() ? files[n].get() : records[upload].get();
            if (staged != nullptr && !unsynced[toStore[upload]]) {
                staged->sync();
            }
        });
        listing.holdIfOne();
        forEach(toStore.size(), [&](std::size_t n) {
            outcomes[toStore[n]] =
                unsynced[toStore[n]] ? files[n]->finishUnsynced() : files[n]->finish();
        });
        listing.release();
        // A record only beside a file that is in place.
        forEach(toStore.size(), [&](std::size_t n) {
            StoreRequest& request = group[toStore[n]];
            StoreOutcome& outcome = outcomes[toStore[n]];
            if (!outcome.stored()) {
                records[n].reset();
            } else if (records[n]) {
                const std::string problem = unsynced[toStore[n]]
                                                ? records[n]->finishUnsynced().problem
                                                : records[n]->finish().problem;
                if (request.recordProblem) {
                    *request.recordProblem = problem;
                }
            } else if (request.beside) {
                request.beside();
            }
        });
    }

    // One outcome per upload of the group; none without a database.
    std::vector<DatabaseKeep> keepInDatabase(const std::deque<StoreRequest>& group) {
        if (!services_.keepInDatabase) {
            return {};
        }
        std::vector<ResultToKeep> rows;
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (group[i].row) {
                rows.push_back(*group[i].row);
                at.push_back(i);
            }
        }
        std::vector<DatabaseKeep> keeps(group.size());
        const std::vector<DatabaseKeep> kept =
            rows.empty() ? std::vector<DatabaseKeep>{} : database_.keep(rows);
        for (std::size_t k = 0; k < at.size() && k < kept.size(); ++k) {
            keeps[at[k]] = kept[k];
        }
        return keeps;
    }

    const ScoreServices& services_;
    DatabaseBatches& database_;
    FileSystemSyncs* fileSyncs_;  // null: no database, every file synced before its answer
    int parallelStores_;
    // Helpers that store side by side with the lane's thread, started with the first group.
    std::vector<std::thread> helpers_;
    std::mutex workMutex_;
    std::condition_variable workReady_;
    std::condition_variable workDone_;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    int busyHelpers_ = 0;
    unsigned long round_ = 0;
    bool helpersEnd_ = false;
    std::size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<StoreRequest> waiting_;
    std::condition_variable placeReady_;
    std::deque<Kept> toPlace_;
    std::size_t placing_ = 0;  // uploads kept whose files are still to be stored
    bool placerEnd_ = false;
    bool stopping_ = false;
    std::string stopProblem_;
    std::thread thread_;
};

GroupCommitter::GroupCommitter(ScoreServices services, int parallelStores, std::size_t maxQueued,
                               int lanes)
    : services_(std::move(services)), database_(std::make_unique<DatabaseBatches>(services_)) {
    if (services_.keepInDatabase) {
        fileSyncs_ = std::make_unique<FileSystemSyncs>(services_);
    }
    lanes = lanes < 1 ? 1 : lanes;
    for (int i = 0; i < lanes; ++i) {
        lanes_.push_back(std::make_unique<Lane>(services_, *database_, fileSyncs_.get(),
                                                parallelStores,
                                                maxQueued / static_cast<std::size_t>(lanes)));
    }
}

GroupCommitter::~GroupCommitter() {
    stop("the server is stopping: send the file again in a moment");
}

bool GroupCommitter::submit(StoreRequest request) {
    const std::size_t lane = std::hash<std::string>{}(orderKeyOf(request)) % lanes_.size();
    return lanes_[lane]->submit(request);
}

void GroupCommitter::stop(const std::string& problem) {
    // The queue of every class is stopped by each of them.
    std::lock_guard lock(stopMutex_);
    for (auto& lane : lanes_) {
        lane->stop(problem);
    }
    if (fileSyncs_) {
        fileSyncs_->stop();
    }
}

}  // namespace talmiro
