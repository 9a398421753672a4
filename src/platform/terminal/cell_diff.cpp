/*
 * Compares the wanted picture with a record of what was last sent, and updates that record as it
 * lists the differences.
 */
#include "platform/terminal/cell_diff.h"

namespace talmiro {

CellUpdate ShownCells::update(const CellLooks& wanted, const TerminalView& view) {
    CellUpdate update;
    if (view.firstRow != firstRow_) {
        firstRow_ = view.firstRow;
        // The record is kept by screen row, and the terminal's lines now stand for other rows.
        valid_ = false;
    }
    update.eraseFirst = !valid_;
    for (int line = 0; line < view.rowCount; ++line) {
        const int row = view.firstRow - 1 + line;
        for (int column = 0; column < kTextColumns; ++column) {
            const std::size_t index = row * kTextColumns + column;
            if (!valid_ || shown_[index] != wanted[index]) {
                update.cells.push_back(
                    CellChange{view.top + line, view.left + column, wanted[index]});
                shown_[index] = wanted[index];
            }
        }
    }
    valid_ = true;
    return update;
}

}  // namespace talmiro
