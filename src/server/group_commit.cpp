#include "server/group_commit.h"

#include <map>
#include <set>

namespace talmiro {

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

    struct Work {
        std::deque<StoreRequest>* group = nullptr;
        const std::vector<const std::vector<std::size_t>*>* names = nullptr;
        std::vector<StoreOutcome>* outcomes = nullptr;
    };

    // Takes the group's names one at a time until none is left.
    void storeNames() {
        for (;;) {
            Work work;
            std::size_t n;
            {
                std::lock_guard lock(workMutex_);
                work = work_;
                if (work.names == nullptr || next_ >= work.names->size()) {
                    return;
                }
                n = next_++;
            }
            for (std::size_t i : *(*work.names)[n]) {
                StoreRequest& request = (*work.group)[i];
                (*work.outcomes)[i] = services_.store(request.fileName, request.bytes);
                if ((*work.outcomes)[i].stored() && request.beside) {
                    request.beside();
                }
            }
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
            storeNames();
            {
                std::lock_guard lock(workMutex_);
                --busyHelpers_;
            }
            workDone_.notify_all();
        }
    }

    void storeGroup(std::deque<StoreRequest>& group) {
        // Uploads under one name in their order of arrival; different names side by side.
        std::map<std::string, std::vector<std::size_t>> byName;
        for (std::size_t i = 0; i < group.size(); ++i) {
            byName[group[i].fileName].push_back(i);
        }
        std::vector<const std::vector<std::size_t>*> names;
        for (const auto& [name, indexes] : byName) {
            names.push_back(&indexes);
        }
        if (helpers_.empty() && parallelStores_ > 1) {
            for (int i = 1; i < parallelStores_; ++i) {
                helpers_.emplace_back([this] { help(); });
            }
        }
        std::vector<StoreOutcome> outcomes(group.size());
        // First the database, for the whole group in one transaction; a file is exported only
        // once its row is kept, and one kept and exported before is not written again.
        std::vector<DatabaseKeep> keeps = keepInDatabase(group);
        std::vector<bool> skip(group.size(), false);
        for (std::size_t i = 0; i < keeps.size(); ++i) {
            if (!keeps[i].problem.empty()) {
                outcomes[i] = StoreOutcome{"", keeps[i].problem, keeps[i].retryLater};
                skip[i] = true;
            } else if (keeps[i].exportedBefore) {
                skip[i] = true;
            }
        }
        if (!keeps.empty()) {
            for (auto& indexes : byName) {
                std::erase_if(indexes.second, [&](std::size_t i) { return skip[i]; });
            }
        }
        // The lane's own thread stores too; the helpers take names as long as any are left.
        {
            std::lock_guard lock(workMutex_);
            work_ = {&group, &names, &outcomes};
            next_ = 0;
            busyHelpers_ = static_cast<int>(helpers_.size());
            ++round_;
        }
        workReady_.notify_all();
        storeNames();
        std::unique_lock lock(workMutex_);
        workDone_.wait(lock, [&] { return busyHelpers_ == 0; });
        lock.unlock();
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
    Work work_;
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
