/*
 * Checks code making, code comparison, the wait after wrong tries and the teacher's sessions by
 * calling them directly, with no server running. Moments are handed in as arguments counted from
 * an invented start, so waits and sessions of many hours are checked without sleeping. The brake
 * and the session store carry state from one call to the next, so the order of calls inside those
 * tests is part of what they check.
 */
#include "server/access_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace talmiro {
namespace {

using namespace std::chrono_literals;

TEST(AccessCodes, RandomCodesAreReadableAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string code = randomCode(8);
        ASSERT_EQ(code.size(), 8u);
        EXPECT_EQ(code.find_first_of("01ilo"), std::string::npos) << code;
        EXPECT_EQ(code.find_first_not_of("abcdefghjkmnpqrstuvwxyz23456789"), std::string::npos);
        seen.insert(code);
    }
    // Drawn evenly, 31 characters in 8 places give about 8.5e11 codes, so a repeat among 200 has a
    // chance near 1 in 40 million: a smaller set points to the generator, not to bad luck.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(AccessCodes, SameSecretOnlyForTheWholeCode) {
    struct Case {
        const char* given;
        const char* expected;
        bool same;
    };
    const Case cases[] = {
        {"k7m2q9xw", "k7m2q9xw", true},
        {"k7m2q9xx", "k7m2q9xw", false},
        {"k7m2q9x", "k7m2q9xw", false},
        {"k7m2q9xww", "k7m2q9xw", false},
        {"", "k7m2q9xw", false},
        {"K7M2Q9XW", "k7m2q9xw", false},
        {"", "", false},  // no code set opens nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameSecret(c.given, c.expected), c.same) << c.given << " / " << c.expected;
    }
}

TEST(AccessCodes, EachWrongTryDoublesTheWaitUpToAMinute) {
    WrongTryBrake brake;
    const auto t0 = WrongTryBrake::Clock::time_point{} + 1000h;
    EXPECT_EQ(brake.waitFor("10.0.0.7", t0), 0s);
    auto t = t0;
    // The wait doubles until 64 would pass the limit and becomes 60. Each try comes exactly when
    // the last wait has run out, so sitting out a wait does not reset the count.
    for (int seconds : {1, 2, 4, 8, 16, 32, 60, 60}) {
        brake.wrongTry("10.0.0.7", t);
        EXPECT_EQ(brake.waitFor("10.0.0.7", t), std::chrono::seconds(seconds));
        EXPECT_EQ(brake.waitFor("10.0.0.8", t), 0s) << "another machine is not slowed";
        t += std::chrono::seconds(seconds);
        EXPECT_EQ(brake.waitFor("10.0.0.7", t), 0s);
    }
    // A right code clears the count: the next wrong one costs 1 s again, not 60.
    brake.rightTry("10.0.0.7");
    brake.wrongTry("10.0.0.7", t);
    EXPECT_EQ(brake.waitFor("10.0.0.7", t), 1s);
}

TEST(AccessCodes, ASessionIsOpenForASchoolDayFromItsOwnSignIn) {
    TeacherSessions sessions;
    const auto t0 = TeacherSessions::Clock::time_point{} + 1000h;
    const std::string morning = sessions.open(t0);
    const std::string noon = sessions.open(t0 + 6h);
    EXPECT_EQ(morning.size(), 64u);
    EXPECT_NE(morning, noon);
    struct Case {
        std::chrono::seconds after;  // since t0; in order, as the clock only goes forward
        std::string token;
        bool open;
    };
    // The morning session ends at 12 h and the noon one, opened at 6 h, at 18 h. Both are used
    // shortly before their end, which must not lengthen them.
    const Case cases[] = {
        {0s, "", false},
        {6h, std::string(64, 'a'), false},
        {6h, morning.substr(0, 63), false},
        {6h, morning + "0", false},
        {6h, noon, true},
        {12h - 1s, morning, true},
        {12h, morning, false},
        {12h, noon, true},
        {13h, morning, false},
        {18h - 1s, noon, true},
        {18h, noon, false},
        {48h, noon, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sessions.isOpen(c.token, t0 + c.after), c.open)
            << "after " << c.after.count() << " s: '" << c.token << "'";
    }
}

TEST(AccessCodes, ASignInBeyondTheLimitEndsTheOldestSession) {
    TeacherSessions sessions;
    const auto t0 = TeacherSessions::Clock::time_point{} + 1000h;
    std::vector<std::string> tokens;
    // The <= opens one session more than the limit, so just tokens[0] is pushed out.
    for (std::size_t i = 0; i <= kMaxTeacherSessions; ++i) {
        tokens.push_back(sessions.open(t0 + std::chrono::seconds(i)));
    }
    const auto now = t0 + 1h;
    EXPECT_FALSE(sessions.isOpen(tokens[0], now));
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        EXPECT_TRUE(sessions.isOpen(tokens[i], now)) << i;
    }
    // The next one ends the session that is now the oldest.
    sessions.open(now);
    EXPECT_FALSE(sessions.isOpen(tokens[1], now));
    EXPECT_TRUE(sessions.isOpen(tokens[2], now));
}

}  // namespace
}  // namespace talmiro
