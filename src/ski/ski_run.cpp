#include "ski/ski_run.h"

#include <algorithm>

namespace talmiro {

bool hitsTree(const SkiRun& run) {
    const TreeCell skier{run.skierRow, run.skierColumn};
    return std::find(run.trees.begin() + 1, run.trees.end(), skier) != run.trees.end();
}

namespace {

// 1 + the whole part of (span * value). The clamp only matters for a value outside [0, 1),
// which a replaced random source could deliver; a tree must still land on its allowed cells.
int cellIndex(int span, double value) {
    return std::clamp(1 + static_cast<int>(span * value), 1, span);
}

}  // namespace

TreeCell treeCellFor(double rowValue, double columnValue) {
    return TreeCell{cellIndex(kTreeRows, rowValue), cellIndex(kTreeColumns, columnValue)};
}

}  // namespace talmiro
