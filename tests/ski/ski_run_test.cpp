/*
 * Checks the two rules that place and hit trees: treeCellFor turns a pair of random values into a
 * cell, and hitsTree compares the skier's cell with the trees of the run.
 */
#include "ski/ski_run.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talmiro {
namespace {

// Trees are numbered from 1, so index must lie in 1..kTreeCount. The others are parked on (5, 7),
// a cell that no skier position in these tests uses.
SkiRun runWithTree(int index, TreeCell tree) {
    SkiRun run;
    for (int i = 1; i <= kTreeCount; ++i) {
        run.trees[i] = TreeCell{5, 7};
    }
    run.trees[index] = tree;
    return run;
}

TEST(HitsTree, OnlyTheSkiersOwnCellCounts) {
    struct Case {
        int treeIndex;
        TreeCell tree;
        TreeCell skier;
        bool hit;
    };
    // Trees 1 and kTreeCount show that the search reaches both ends of the numbering; the misses
    // are one row or one column off.
    const Case cases[] = {
        {1, {1, 20}, {1, 20}, true},    {kTreeCount, {16, 6}, {16, 6}, true},
        {25, {16, 6}, {16, 7}, false},  {25, {16, 6}, {15, 6}, false},
        {25, {16, 6}, {17, 6}, false},  {25, {18, 36}, {18, 35}, false},
        {25, {18, 36}, {18, 36}, true},
    };
    for (const Case& c : cases) {
        SkiRun run = runWithTree(c.treeIndex, c.tree);
        run.skierRow = c.skier.row;
        run.skierColumn = c.skier.column;
        EXPECT_EQ(hitsTree(run), c.hit)
            << "tree " << c.treeIndex << " at " << c.tree.row << "," << c.tree.column
            << ", skier at " << c.skier.row << "," << c.skier.column;
    }
}

TEST(HitsTree, TwoTreesOnOneCellAreOneObstacle) {
    SkiRun run = runWithTree(3, {9, 21});
    run.trees[40] = {9, 21};
    run.skierRow = 9;
    run.skierColumn = 21;
    EXPECT_TRUE(hitsTree(run));
    run.skierColumn = 20;
    EXPECT_FALSE(hitsTree(run));
}

TEST(TreeCellFor, CoversRows1To19AndColumns1To39) {
    const double belowOne = std::nextafter(1.0, 0.0);
    struct Case {
        double rowValue;
        double columnValue;
        TreeCell cell;
    };
    // Each value is scaled, cut to a whole number and raised by one: 0.052 * 19 = 0.988 gives row
    // 1, while 0.053 * 19 = 1.007 gives row 2.
    const Case cases[] = {
        {0.0, 0.0, {1, 1}},
        {belowOne, belowOne, {19, 39}},
        {0.052, 0.025, {1, 1}},
        {0.053, 0.026, {2, 2}},
        {0.5, 0.5, {10, 20}},
        // A replaced source may step outside [0, 1); the tree still lands on an allowed cell.
        {1.0, 1.0, {19, 39}},
        {-0.5, -0.5, {1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(treeCellFor(c.rowValue, c.columnValue), c.cell)
            << c.rowValue << ", " << c.columnValue;
    }
}

}  // namespace
}  // namespace talmiro
