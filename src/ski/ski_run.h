// One try of the ski game: where the trees stand and where the skier is.
#pragma once

#include <array>

namespace talmiro {

constexpr int kTreeCount = 50;
// Trees stand only on rows 1..19 and columns 1..39: the two rows above the hut stay clear.
constexpr int kTreeRows = 19;
constexpr int kTreeColumns = 39;

constexpr int kSkierStartRow = 1;
constexpr int kSkierStartColumn = 20;
constexpr int kDescentSteps = 21;

struct TreeCell {
    int row = 0;
    int column = 0;
    bool operator==(const TreeCell&) const = default;
};

struct SkiRun {
    // Index 1..50 in placement order; index 0 is not used. Two trees may share a cell.
    std::array<TreeCell, kTreeCount + 1> trees{};
    int skierRow = kSkierStartRow;
    int skierColumn = kSkierStartColumn;
};

// Whether the skier's cell holds at least one tree.
bool hitsTree(const SkiRun& run);

// The cell a tree gets from two values of the random source, each in [0, 1), the row's first.
TreeCell treeCellFor(double rowValue, double columnValue);

}  // namespace talmiro
