// What the pause probes do on a console: a cell that changes before each measured wait, so that
// each wait starts with a picture to show, and the two ways the lesson waits for a key.
#pragma once

#include <string>

#include "console/console.h"

namespace talmiro::bench {

// A letter at row 1, column 1: the next of A to Z at each call.
class ChangingCell {
public:
    explicit ChangingCell(Console& console) : console_(console) {}
    void operator()() {
        console_.moveCursor(1, 1);
        console_.printText(std::string(1, shown_));
        shown_ = shown_ == 'Z' ? 'A' : static_cast<char>(shown_ + 1);
    }

private:
    Console& console_;
    char shown_ = 'A';
};

// Waits up to `counts` pause counts for a key: with `separately`, a poll and a pause of one
// count at a time, as a loop of the lesson does; else through pollKeyEachCount, as the start
// screens wait.
inline void waitForKeyCounts(Console& console, long long counts, bool separately) {
    if (!separately) {
        console.pollKeyEachCount(counts);
        return;
    }
    for (long long poll = 0; poll < counts; ++poll) {
        if (!console.pollKey().empty()) {
            break;
        }
        console.pause(1);
    }
}

}  // namespace talmiro::bench
