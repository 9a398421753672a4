#include "data/word_points.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talmiro::testing {
namespace {

WordTable tableOf(const std::vector<int>& affixKinds, bool sentinel) {
    WordTable table;
    int i = 1;
    for (int kind : affixKinds) {
        table[i].word = "WORD" + std::to_string(i);
        table[i++].affixKind = kind;
    }
    if (sentinel) {
        table[i].word = std::string(kSentinelWord);
    }
    return table;
}

TEST(WordPoints, TwoPointsForAWordWithAnAffixOneForAWordWithout) {
    EXPECT_EQ(maximumScore(builtInWordTable()), 92);  // 44 words with an affix, 4 without
    EXPECT_EQ(maximumScore(tableOf({}, true)), 0);
    EXPECT_EQ(maximumScore(tableOf({AffixPrefix, AffixNeither, AffixSuffix}, true)), 5);
    // Words after the sentinel are never asked.
    WordTable cut = tableOf({AffixSuffix}, true);
    cut[3].word = "LATER";
    cut[3].affixKind = AffixPrefix;
    EXPECT_EQ(maximumScore(cut), 2);
    // No sentinel: the drill goes through all 100 entries.
    EXPECT_EQ(maximumScore(tableOf(std::vector<int>(100, AffixNeither), false)), 100);
}

}  // namespace
}  // namespace talmiro::testing
