/*
 * Pins the number sequence behind the tree layouts, both from a bare RandomSource and through
 * RunState, which draws from that same sequence until randomOverride is set.
 */
#include "ski/random_source.h"

#include <gtest/gtest.h>

#include "program/run_state.h"

namespace talmiro {
namespace {

// The tree layouts of every build depend on these values; a change here changes the game.
TEST(RandomSource, FirstValuesArePinned) {
    RandomSource source;
    EXPECT_EQ(source.nextRandom(), 0x1.2df1e9660c332p-2);
    EXPECT_EQ(source.nextRandom(), 0x1.e7596d37a233bp-1);
    EXPECT_EQ(source.nextRandom(), 0x1.8a08c42eea0fap-1);
    EXPECT_EQ(source.nextRandom(), 0x1.eb09e9650a92p-3);
    EXPECT_EQ(source.nextRandom(), 0x1.f60b147015dccp-3);
}

TEST(RandomSource, ValuesStayInTheHalfOpenUnitInterval) {
    RandomSource source;
    double sum = 0;
    constexpr int kDraws = 100000;
    for (int i = 0; i < kDraws; ++i) {
        const double value = source.nextRandom();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        sum += value;
    }
    // For 100000 uniform draws the standard error of the mean is about 0.0009, so 0.01 leaves
    // ample room.
    EXPECT_NEAR(sum / kDraws, 0.5, 0.01);
}

TEST(RandomSource, EveryRunStateStartsTheSameSequenceUnlessReplaced) {
    RunState first;
    // Moves first one draw ahead: if run states shared a sequence, fresh would begin at the second
    // value.
    first.nextRandom();
    RunState fresh;
    EXPECT_EQ(fresh.nextRandom(), 0x1.2df1e9660c332p-2);
    fresh.randomOverride = [] { return 0.25; };
    EXPECT_EQ(fresh.nextRandom(), 0.25);
    EXPECT_EQ(fresh.nextRandom(), 0.25);
}

}  // namespace
}  // namespace talmiro
