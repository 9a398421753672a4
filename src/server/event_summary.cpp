/*
 * Passes the first line of a kind straight to the log and counts its repeats until the window
 * ends. The count is written by the next note of that kind or by flush, so flush must be called
 * regularly for kinds that stop coming. Counts are logged with mutex_ held, so the log function
 * must not call back into this object.
 */
#include "server/event_summary.h"

namespace talmiro {

EventSummary::EventSummary(std::function<void(const std::string&)> log, Clock::duration window)
    : log_(std::move(log)), window_(window) {}

void EventSummary::writeCount(const Kind& kind) {
    if (kind.more > 0) {
        log_(std::to_string(kind.more) + " more in the last minute: " + kind.line);
    }
}

void EventSummary::note(const std::string& key, const std::string& line, Clock::time_point now) {
    std::string write;
    {
        std::lock_guard lock(mutex_);
        auto found = kinds_.find(key);
        if (found == kinds_.end() && kinds_.size() >= kMaxSummaryKinds) {
            // The event that opens this shared entry falls through to the increment below: it is
            // counted as 1, and its own line is not written.
            found = kinds_.try_emplace("", Kind{"events of other kinds", now + window_, 0}).first;
        }
        if (found != kinds_.end() && now < found->second.windowEnds) {
            ++found->second.more;
            return;
        }
        if (found != kinds_.end()) {
            writeCount(found->second);
            kinds_.erase(found);
        }
        kinds_.emplace(key, Kind{line, now + window_, 0});
        write = line;
    }
    log_(write);
}

void EventSummary::flush(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    for (auto it = kinds_.begin(); it != kinds_.end();) {
        if (now >= it->second.windowEnds) {
            writeCount(it->second);
            it = kinds_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace talmiro
