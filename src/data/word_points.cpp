/*
 * Walks the table from entry 1 and stops at the sentinel or after entry 100, so a full table needs
 * none.
 */
#include "data/word_points.h"

namespace talmiro {

int maximumScore(const WordTable& table) {
    int points = 0;
    for (int i = 1; i <= kWordCapacity && table[i].word != kSentinelWord; ++i) {
        points += table[i].affixKind == AffixNeither ? 1 : 2;
    }
    return points;
}

WordTable builtInWordTable() {
    WordTable table;
    ClassDescriptions unused;
    loadWordTable(table, unused);
    return table;
}

}  // namespace talmiro
