// Log lines that an attacker can make come thousands a second (refusals, cut connections,
// wrong codes): each kind is written at once the first time, then counted, and the count is
// written as one line when its minute is over, so that the real events stay readable.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace talmiro {

class EventSummary {
public:
    using Clock = std::chrono::steady_clock;

    explicit EventSummary(std::function<void(const std::string&)> log,
                          Clock::duration window = std::chrono::minutes(1));

    // `key` tells which lines are of one kind (usually the line itself).
    void note(const std::string& key, const std::string& line,
              Clock::time_point now = Clock::now());
    // Writes the counts of the kinds whose minute is over.
    void flush(Clock::time_point now = Clock::now());

private:
    struct Kind {
        std::string line;
        Clock::time_point windowEnds;
        long more = 0;
    };
    void writeCount(const Kind& kind);

    std::function<void(const std::string&)> log_;
    Clock::duration window_;
    std::mutex mutex_;
    std::map<std::string, Kind> kinds_;
};

// Kinds held at once; beyond, new kinds share one count (many addresses at once).
inline constexpr std::size_t kMaxSummaryKinds = 4096;

}  // namespace talmiro
