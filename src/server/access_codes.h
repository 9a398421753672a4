// The two secrets of the class server: the class code that students' uploads carry, the
// teacher's code that opens the report, and the teacher's signed-in sessions.
#pragma once

#include <chrono>
#include <cstddef>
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

// Slows down guessing: past `freeTries`, each wrong try from an address doubles the time in
// which a further wrong try from it is refused unlooked-at (from one second up to a minute); a
// right one clears the address. The codes are too long to guess at any rate allowed, so a
// right code is taken even while its address waits: a classroom shares one address, and one
// student sending wrong codes must not lock out the teacher.
class WrongTryBrake {
public:
    using Clock = std::chrono::steady_clock;

    explicit WrongTryBrake(int freeTries = 0) : freeTries_(freeTries) {}

    // How long the address must still wait; zero when a try may be checked now.
    Clock::duration waitFor(const std::string& address, Clock::time_point now);
    void wrongTry(const std::string& address, Clock::time_point now);
    void rightTry(const std::string& address);

private:
    struct Record {
        int wrongTries = 0;
        Clock::time_point nextTry;
    };
    int freeTries_;
    std::mutex mutex_;
    std::map<std::string, Record> records_;
};

// How long a teacher's sign-in lasts: a school day, after which the report asks for the code
// again.
inline constexpr std::chrono::hours kTeacherSessionLifetimeHours{12};
// Signed-in browsers kept at once; a sign-in beyond this ends the oldest session.
inline constexpr std::size_t kMaxTeacherSessions = 64;

// Tokens of the teacher's signed-in browsers, each valid for kTeacherSessionLifetimeHours from
// its sign-in. The caller gives the time, so that tests can move it on.
class TeacherSessions {
public:
    using Clock = std::chrono::steady_clock;

    std::string open(Clock::time_point now);
    // True only before the token's session has ended.
    bool isOpen(std::string_view token, Clock::time_point now);
    // Signing out: the token opens nothing any more.
    void close(std::string_view token);

private:
    struct Session {
        std::string token;
        Clock::time_point ends;
    };
    void dropEnded(Clock::time_point now);

    std::mutex mutex_;
    // In the order opened, the oldest first.
    std::vector<Session> sessions_;
};

}  // namespace talmiro
