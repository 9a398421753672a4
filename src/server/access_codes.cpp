#include "server/access_codes.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace talmiro {

namespace {

constexpr std::string_view kCodeAlphabet = "abcdefghjkmnpqrstuvwxyz23456789";

void fillRandom(std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::getrandom(data, size, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("the system's random source is not available");
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
}

}  // namespace

std::string randomCode(int length) {
    std::string code;
    // Bytes at or above the largest multiple of the alphabet's size are drawn again, so that
    // every character is equally likely.
    const unsigned limit = 256 - 256 % kCodeAlphabet.size();
    while (static_cast<int>(code.size()) < length) {
        std::array<std::uint8_t, 32> bytes;
        fillRandom(bytes.data(), bytes.size());
        for (std::uint8_t b : bytes) {
            if (b < limit && static_cast<int>(code.size()) < length) {
                code += kCodeAlphabet[b % kCodeAlphabet.size()];
            }
        }
    }
    return code;
}

bool sameSecret(std::string_view given, std::string_view expected) {
    // Every byte of the guess is looked at, whatever its length; a length that differs is only
    // folded in at the end.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const unsigned char e =
            expected.empty() ? 0 : static_cast<unsigned char>(expected[i % expected.size()]);
        difference |= static_cast<unsigned char>(static_cast<unsigned char>(given[i]) ^ e);
    }
    // Keeps the compiler from ending the loop early once difference is non-zero.
    volatile unsigned char result = difference;
    return result == 0 && !expected.empty();
}

WrongTryBrake::Clock::duration WrongTryBrake::waitFor(const std::string& address,
                                                      Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto found = records_.find(address);
    if (found == records_.end() || found->second.nextTry <= now) {
        return Clock::duration::zero();
    }
    return found->second.nextTry - now;
}

void WrongTryBrake::wrongTry(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Many addresses at once (a sweep): those that wait no more are forgotten.
    if (records_.size() >= 10000) {
        std::erase_if(records_, [now](const auto& entry) { return entry.second.nextTry <= now; });
    }
    Record& record = records_[address];
    record.wrongTries = std::min(record.wrongTries + 1, freeTries_ + 7);
    if (record.wrongTries <= freeTries_) {
        return;
    }
    const auto wait = std::min<std::chrono::seconds>(
        std::chrono::seconds(1 << (record.wrongTries - freeTries_ - 1)), std::chrono::seconds(60));
    record.nextTry = now + wait;
}

void WrongTryBrake::rightTry(const std::string& address) {
    std::lock_guard lock(mutex_);
    records_.erase(address);
}

void TeacherSessions::dropEnded(Clock::time_point now) {
    std::erase_if(sessions_, [now](const Session& session) { return session.ends <= now; });
}

std::string TeacherSessions::open(Clock::time_point now) {
    std::array<std::uint8_t, 32> bytes;
    fillRandom(bytes.data(), bytes.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (std::uint8_t b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    std::lock_guard lock(mutex_);
    dropEnded(now);
    if (sessions_.size() >= kMaxTeacherSessions) {
        sessions_.erase(sessions_.begin());
    }
    sessions_.push_back({token, now + kTeacherSessionLifetimeHours});
    return token;
}

void TeacherSessions::close(std::string_view token) {
    std::lock_guard lock(mutex_);
    std::erase_if(sessions_,
                  [token](const Session& session) { return sameSecret(token, session.token); });
}

bool TeacherSessions::isOpen(std::string_view token, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    dropEnded(now);
    // Every open session is compared, so that the time taken does not tell which one matched.
    bool found = false;
    for (const Session& session : sessions_) {
        found |= sameSecret(token, session.token);
    }
    return found;
}

}  // namespace talmiro
