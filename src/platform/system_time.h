// The system clock's local date and time, as the real displays report it.
#pragma once

#include <time.h>

#include <algorithm>

#include "console/platform.h"

namespace talmiro {

inline LocalTime systemLocalTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    localtime_r(&now.tv_sec, &parts);
    LocalTime time;
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.day = parts.tm_mday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = std::min(parts.tm_sec, 59);  // a leap second reads as the one before
    time.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
    return time;
}

}  // namespace talmiro
