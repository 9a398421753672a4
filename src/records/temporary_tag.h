// The tag in a temporary file's name.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace talmiro {

// `length` digits and small letters, other for every process, moment and attempt: two programs
// saving into one folder do not pick the same name, and a name found taken is tried again.
inline std::string temporaryTag(std::size_t length, int attempt) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    auto seed = static_cast<unsigned long long>(
                    std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<unsigned long long>(::getpid()) << 32) ^
                (static_cast<unsigned long long>(attempt) * 0x9E3779B97F4A7C15ull);
    std::string tag;
    for (std::size_t i = 0; i < length; ++i) {
        tag += kDigits[seed % 36];
        seed /= 36;
    }
    return tag;
}

}  // namespace talmiro
