// A whole class at once: nothing lost, nothing corrupted, however many share a file name.
#include "class_load.h"

#include <gtest/gtest.h>

namespace talmiro::testing {
namespace {

TEST(ClassLoad, ThreeHundredStudentsAtOnceWhileTheTeacherWatches) {
    ServerFixture server;
    server.start();
    const ClassLoadOutcome outcome = runClassLoad(server, 300, 40);
    EXPECT_EQ(outcome.stored, 300) << [&] {
        std::string all;
        for (auto [status, count] : outcome.statuses) {
            all += std::to_string(status) + ": " + std::to_string(count) + "\n";
        }
        return all;
    }();
    EXPECT_EQ(outcome.lost, 0);
    EXPECT_EQ(outcome.corrupted, 0);
    EXPECT_GT(outcome.reportFetches, 0);
}

}  // namespace
}  // namespace talmiro::testing
