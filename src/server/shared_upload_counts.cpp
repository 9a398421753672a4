#include "server/shared_upload_counts.h"

#include <chrono>
#include <vector>

namespace talmiro {

namespace {

// Keys waiting while the database cannot be reached: beyond them new keys' counts are
// dropped (a flood brake may forget; it must not grow without end).
constexpr std::size_t kMaxPendingKeys = 10000;
constexpr std::chrono::milliseconds kRetryWait{500};
// Keys whose counts are remembered before those whose windows have ended are forgotten.
constexpr std::size_t kMaxKnownKeys = 20000;

std::int64_t wallNow_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SharedUploadCounts::SharedUploadCounts(SchoolStore& store)
    : store_(store), writer_([this] { write(); }) {}

SharedUploadCounts::~SharedUploadCounts() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_all();
    writer_.join();
}

std::int64_t SharedUploadCounts::count(const std::string& counted, std::int64_t now_ms,
                                       std::int64_t readFrom) {
    std::int64_t own = 0;
    std::int64_t known = 0;
    {
        std::lock_guard lock(mutex_);
        const auto waiting = pending_.find(counted);
        own += waiting == pending_.end() ? 0 : waiting->second.uploads;
        const auto written = writing_.find(counted);
        own += written == writing_.end() ? 0 : written->second;
        const auto found = known_.find(counted);
        if (found != known_.end() && found->second.windowEnds_ms > now_ms) {
            known = found->second.uploads;
        }
    }
    if (known + own < readFrom) {
        return known + own;
    }
    // Read after this server's own were noted: one written meanwhile is at worst counted
    // twice, never missed.
    return store_.uploadsCounted(counted, now_ms) + own;
}

void SharedUploadCounts::add(const std::string& counted, std::int64_t window_ms) {
    {
        std::lock_guard lock(mutex_);
        const auto found = pending_.find(counted);
        if (found != pending_.end()) {
            ++found->second.uploads;
        } else if (pending_.size() < kMaxPendingKeys) {
            pending_.emplace(counted, SchoolStore::UploadCount{counted, window_ms, 1});
        }
    }
    wanted_.notify_one();
}

void SharedUploadCounts::write() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wanted_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) {
            return;
        }
        std::vector<SchoolStore::UploadCount> batch;
        for (auto& [key, count] : pending_) {
            writing_[key] += count.uploads;
            batch.push_back(std::move(count));
        }
        pending_.clear();
        lock.unlock();
        bool written = true;
        std::map<std::string, SchoolStore::CountedUploads> counted;
        try {
            counted = store_.countUploads(batch, wallNow_ms());
        } catch (const std::exception&) {
            written = false;
        }
        lock.lock();
        writing_.clear();
        // Known and no longer this server's own in the same moment: never counted twice.
        for (auto& [key, count] : counted) {
            known_[key] = count;
        }
        if (known_.size() > kMaxKnownKeys) {
            const std::int64_t now_ms = wallNow_ms();
            std::erase_if(known_, [now_ms](const auto& entry) {
                return entry.second.windowEnds_ms <= now_ms;
            });
        }
        if (!written) {
            // Kept for the next try, unless the server is stopping: then they are let go.
            if (stopping_) {
                return;
            }
            for (const auto& count : batch) {
                auto [at, made] = pending_.try_emplace(count.counted, count);
                if (!made) {
                    at->second.uploads += count.uploads;
                }
            }
            wanted_.wait_for(lock, kRetryWait, [this] { return stopping_; });
        }
    }
}

}  // namespace talmiro
