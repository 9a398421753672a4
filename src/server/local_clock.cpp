#include "server/local_clock.h"

namespace talmiro {

std::tm localNow() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return local;
}

std::string localNowText(const char* format) {
    const std::tm local = localNow();
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

}  // namespace talmiro
