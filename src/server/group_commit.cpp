#include "server/group_commit.h"

#include <map>
#include <set>

namespace talmiro {

class GroupCommitter::Lane {
public:
    Lane(const ScoreServices& services, int parallelStores, std::size_t maxQueued)
        : services_(services),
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
                    return;
                }
                takeGroup(group);
            }
            storeGroup(group);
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
        std::vector<StoreOutcome> outcomes(group.size());
        const auto step = static_cast<std::size_t>(parallelStores_);
        const auto storeNames = [&](std::size_t first) {
            for (std::size_t n = first; n < names.size(); n += step) {
                for (std::size_t i : *names[n]) {
                    outcomes[i] = services_.store(group[i].fileName, group[i].bytes);
                }
            }
        };
        const std::size_t helpers = std::min(step, names.size());
        std::vector<std::thread> threads;
        for (std::size_t t = 1; t < helpers; ++t) {
            threads.emplace_back(storeNames, t);
        }
        storeNames(0);
        for (std::thread& thread : threads) {
            thread.join();
        }
        bool anyStored = false;
        for (const StoreOutcome& outcome : outcomes) {
            anyStored |= outcome.stored();
        }
        const std::string syncProblem =
            anyStored && services_.syncFolder ? services_.syncFolder() : std::string();
        for (std::size_t i = 0; i < group.size(); ++i) {
            group[i].done(outcomes[i], outcomes[i].stored() && syncProblem.empty(), syncProblem);
        }
    }

    const ScoreServices& services_;
    int parallelStores_;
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
    : services_(std::move(services)) {
    lanes = lanes < 1 ? 1 : lanes;
    for (int i = 0; i < lanes; ++i) {
        lanes_.push_back(std::make_unique<Lane>(services_, parallelStores,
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
