/*
 * Formats a local time as fixed-width date and time texts, month first and on a 24-hour clock.
 */
#include <cstdio>

#include "records/score_file.h"

namespace talmiro {

std::string dateText(const LocalTime& time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", time.month, time.day, time.year);
    return text;
}

std::string timeText(const LocalTime& time) {
    int seconds = time.hour * 3600 + time.minute * 60 + time.second;
    if (time.hundredths >= 50) {
        ++seconds;
    }
    // 23:59:59 with 50 hundredths rounds up to 86400, which wraps to 00:00:00 instead of showing
    // 24:00:00.
    seconds %= 24 * 3600;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

}  // namespace talmiro
