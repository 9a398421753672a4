#include "server/access_codes.h"

#include <gtest/gtest.h>

#include <set>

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
    for (int seconds : {1, 2, 4, 8, 16, 32, 60, 60}) {
        brake.wrongTry("10.0.0.7", t);
        EXPECT_EQ(brake.waitFor("10.0.0.7", t), std::chrono::seconds(seconds));
        EXPECT_EQ(brake.waitFor("10.0.0.8", t), 0s) << "another machine is not slowed";
        t += std::chrono::seconds(seconds);
        EXPECT_EQ(brake.waitFor("10.0.0.7", t), 0s);
    }
    brake.rightTry("10.0.0.7");
    brake.wrongTry("10.0.0.7", t);
    EXPECT_EQ(brake.waitFor("10.0.0.7", t), 1s);
}

TEST(AccessCodes, OnlyOpenedSessionsAreOpen) {
    TeacherSessions sessions;
    EXPECT_FALSE(sessions.isOpen(""));
    const std::string token = sessions.open();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_TRUE(sessions.isOpen(token));
    EXPECT_FALSE(sessions.isOpen(token.substr(0, 63)));
    EXPECT_NE(sessions.open(), token);
}

}  // namespace
}  // namespace talmiro
