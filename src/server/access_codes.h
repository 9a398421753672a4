// The two secrets of the class server: the class code that students' uploads carry, the
// teacher's code that opens the report, and the teacher's signed-in sessions.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace talmiro {

// `length` characters from the operating system's random source, drawn from letters and digits
// that cannot be mistaken for each other when read off a screen (no 0/o, 1/l/i).
std::string randomCode(int length);

// Compares in time that depends only on the lengths, so that the time of a refusal tells
// nothing about how much of a guess was right.
bool sameSecret(std::string_view given, std::string_view expected);

// Slows down guessing: each wrong try from an address doubles the time before the next try
// from it is even looked at (from one second up to a minute); a right one clears the address.
class WrongTryBrake {
public:
    using Clock = std::chrono::steady_clock;

    // How long the address must still wait; zero when a try may be checked now.
    Clock::duration waitFor(const std::string& address, Clock::time_point now);
    void wrongTry(const std::string& address, Clock::time_point now);
    void rightTry(const std::string& address);

private:
    struct Record {
        int wrongTries = 0;
        Clock::time_point nextTry;
    };
    std::mutex mutex_;
    std::map<std::string, Record> records_;
};

// Tokens of the teacher's signed-in browsers, valid until the server stops.
class TeacherSessions {
public:
    std::string open();
    bool isOpen(std::string_view token);

private:
    std::mutex mutex_;
    std::vector<std::string> tokens_;
};

}  // namespace talmiro
