#include "server/group_commit.h"

#include <map>
#include <vector>

namespace talmiro {

GroupCommitter::GroupCommitter(ScoreServices services, int parallelStores, std::size_t maxQueued)
    : services_(std::move(services)),
      parallelStores_(parallelStores < 1 ? 1 : parallelStores),
      maxQueued_(maxQueued),
      thread_([this] { run(); }) {}

GroupCommitter::~GroupCommitter() {
    stop("the server is stopping: send the file again in a moment");
}

bool GroupCommitter::submit(StoreRequest request) {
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

void GroupCommitter::stop(const std::string& problem) {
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

void GroupCommitter::run() {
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
            group.swap(waiting_);
        }
        storeGroup(group);
    }
}

void GroupCommitter::storeGroup(std::deque<StoreRequest>& group) {
    // Uploads under one name are stored in their order of arrival, so that each keeps the one
    // before it as a backup; different names go side by side.
    std::map<std::string, std::vector<std::size_t>> byName;
    for (std::size_t i = 0; i < group.size(); ++i) {
        byName[group[i].fileName].push_back(i);
    }
    std::vector<const std::vector<std::size_t>*> names;
    for (const auto& [name, indexes] : byName) {
        names.push_back(&indexes);
    }
    std::vector<StoreOutcome> outcomes(group.size());
    const auto storeNames = [&](std::size_t first) {
        for (std::size_t n = first; n < names.size();
             n += static_cast<std::size_t>(parallelStores_)) {
            for (std::size_t i : *names[n]) {
                outcomes[i] = services_.store(group[i].fileName, group[i].bytes);
            }
        }
    };
    const std::size_t helpers =
        std::min<std::size_t>(static_cast<std::size_t>(parallelStores_), names.size());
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

}  // namespace talmiro
