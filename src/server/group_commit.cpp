#include "server/group_commit.h"

#include <algorithm>
#include <map>
#include <set>

namespace talmiro {

namespace {

// The uploads of a group whose files (a score file and a record each) are open at once, between
// their writing and their sync: the server's descriptors are also its connections'.
constexpr std::size_t kUploadsOpenAtOnce = 256;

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
                kept.assign(
                    batch->rows.size(),
                    DatabaseKeep{0, false,
                                 std::string("the database did not keep it: ") + error.what(),
                                 false});
            }
            kept.resize(batch->rows.size(),
                        DatabaseKeep{0, false, "the database did not keep it", false});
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

class GroupCommitter::Lane {
public:
    Lane(const ScoreServices& services, DatabaseBatches& database, int parallelStores,
         std::size_t maxQueued)
        : services_(services),
          database_(database),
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
    void run() {
        for (;;) {
            std::deque<StoreRequest> group;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
                if (stopping_) {
                    for (StoreRequest& request : waiting_) {
                        request.done(StoreOutcome{"", stopProblem_}, false, "");
                    }
                    waiting_.clear();
                    endHelpers();
                    return;
                }
                takeGroup(group);
            }
            storeGroup(group);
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

    // The first waiting upload of each name: a group's answers wait for its slowest store, so a
    // name's later uploads go in the groups that follow instead of lengthening this one.
    void takeGroup(std::deque<StoreRequest>& group) {
        std::set<std::string> names;
        std::deque<StoreRequest> later;
        for (StoreRequest& request : waiting_) {
            if (names.insert(request.fileName).second) {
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
    void storeGroup(std::deque<StoreRequest>& group) {
        std::vector<StoreOutcome> outcomes(group.size());
        // First the database, for the whole group in one transaction; a file is exported only
        // once its row is kept, and one kept and exported before is not written again.
        std::vector<DatabaseKeep> keeps = keepInDatabase(group);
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
        storeInSteps(group, toStore, outcomes);
        bool anyStored = false;
        for (const StoreOutcome& outcome : outcomes) {
            anyStored |= outcome.stored();
        }
        const std::string syncProblem =
            anyStored && services_.syncFolder ? services_.syncFolder() : std::string();
        if (!keeps.empty() && syncProblem.empty() && services_.markExported) {
            std::vector<std::int64_t> exported;
            for (std::size_t i = 0; i < keeps.size(); ++i) {
                if (!skip[i] && outcomes[i].stored()) {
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
            group[i].done(outcomes[i], outcomes[i].stored() && syncProblem.empty(), syncProblem);
        }
    }

    // Every file of the group written first, score files and records, and only then each synced
    // and put in place: syncs made while the others are still being written each wait for a
    // commit of the disk's journal of their own, while those made together share a few. A large
    // group goes in parts, each file being open from its writing to its sync.
    void storeInSteps(std::deque<StoreRequest>& group, const std::vector<std::size_t>& toStore,
                      std::vector<StoreOutcome>& outcomes) {
        FolderListing listing;
        for (std::size_t start = 0; start < toStore.size(); start += kUploadsOpenAtOnce) {
            const std::size_t end = std::min(toStore.size(), start + kUploadsOpenAtOnce);
            storeInSteps(group,
                         std::vector<std::size_t>(toStore.begin() + static_cast<long>(start),
                                                  toStore.begin() + static_cast<long>(end)),
                         outcomes, listing);
        }
    }

    void storeInSteps(std::deque<StoreRequest>& group, const std::vector<std::size_t>& toStore,
                      std::vector<StoreOutcome>& outcomes, FolderListing& listing) {
        std::vector<std::unique_ptr<StagedFile>> files(toStore.size());
        std::vector<std::unique_ptr<StagedFile>> records(toStore.size());
        forEach(toStore.size(), [&](std::size_t n) {
            const StoreRequest& request = group[toStore[n]];
            files[n] = services_.store(request.fileName, request.bytes, listing);
            if (request.record && services_.storeRecord) {
                records[n] = services_.storeRecord(*request.record);
            }
        });
        // The syncs of the score files and the records together; then the files put in place.
        forEach(2 * toStore.size(), [&](std::size_t n) {
            StagedFile* staged =
                n < toStore.size() ? files[n].get() : records[n - toStore.size()].get();
            if (staged != nullptr) {
                staged->sync();
            }
        });
        forEach(toStore.size(), [&](std::size_t n) { outcomes[toStore[n]] = files[n]->finish(); });
        // A record only beside a file that is in place.
        forEach(toStore.size(), [&](std::size_t n) {
            StoreRequest& request = group[toStore[n]];
            StoreOutcome& outcome = outcomes[toStore[n]];
            if (!outcome.stored()) {
                records[n].reset();
            } else if (records[n]) {
                const std::string problem = records[n]->finish().problem;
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
    bool stopping_ = false;
    std::string stopProblem_;
    std::thread thread_;
};

GroupCommitter::GroupCommitter(ScoreServices services, int parallelStores, std::size_t maxQueued,
                               int lanes)
    : services_(std::move(services)), database_(std::make_unique<DatabaseBatches>(services_)) {
    lanes = lanes < 1 ? 1 : lanes;
    for (int i = 0; i < lanes; ++i) {
        lanes_.push_back(std::make_unique<Lane>(services_, *database_, parallelStores,
                                                maxQueued / static_cast<std::size_t>(lanes)));
    }
}

GroupCommitter::~GroupCommitter() {
    stop("the server is stopping: send the file again in a moment");
}

bool GroupCommitter::submit(StoreRequest request) {
    const std::size_t lane = std::hash<std::string>{}(request.fileName) % lanes_.size();
    return lanes_[lane]->submit(request);
}

void GroupCommitter::stop(const std::string& problem) {
    for (auto& lane : lanes_) {
        lane->stop(problem);
    }
}

}  // namespace talmiro
