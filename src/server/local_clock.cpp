#include "server/local_clock.h"

namespace talmiro {

std::tm localNow() {
    // The C library's conversion takes one lock for the whole process: a thousand uploads at
    // once each asking for it took turns there. Each thread converts a second once.
    thread_local std::time_t converted = -1;
    thread_local std::tm local{};
    const std::time_t seconds = std::time(nullptr);
    if (seconds != converted) {
        ::localtime_r(&seconds, &local);
        converted = seconds;
    }
    return local;
}

std::string localNowText(const char* format) {
    const std::tm local = localNow();
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

}  // namespace talmiro
