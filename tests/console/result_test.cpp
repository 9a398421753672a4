// The result type: a value and a failure of the same type are never taken for each other, and a
// failure's words come through a chain of calls unchanged.
#include "console/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace talmiro::testing {
namespace {

Result<std::string> nameOf(int number) {
    if (number < 0) {
        return Unexpected{"no name for " + std::to_string(number)};
    }
    return std::to_string(number);
}

Result<void> check(int number) {
    if (const Result<std::string> name = nameOf(number); !name) {
        return Unexpected{name.error()};
    }
    return {};
}

TEST(Result, AValueAndAFailureOfTheSameTypeStayApart) {
    const Result<std::string> named = nameOf(7);
    ASSERT_TRUE(named);
    EXPECT_EQ(*named, "7");
    const Result<std::string> refused = nameOf(-1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "no name for -1");
    EXPECT_THROW((void)refused.value(), std::bad_variant_access);

    EXPECT_TRUE(check(3));
    const Result<void> failed = check(-2);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no name for -2");
}

TEST(Result, AValueThatCannotBeCopiedIsMovedOut) {
    Result<std::unique_ptr<int>> made = std::make_unique<int>(5);
    ASSERT_TRUE(made);
    const std::unique_ptr<int> taken = std::move(made).value();
    EXPECT_EQ(*taken, 5);
}

}  // namespace
}  // namespace talmiro::testing
