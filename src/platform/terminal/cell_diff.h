// What changed since the terminal's last picture: the terminal is sent only the cells whose
// look differs from what it shows, and the whole view when what it shows is not known (at the
// start, after a resize, when the view moved to other rows).
#pragma once

#include <array>
#include <vector>

#include "console/cell_look.h"
#include "console/screen.h"
#include "platform/terminal/terminal_view.h"

namespace talmiro {

using CellLooks = std::array<CellLook, kTextColumns * kTextRows>;

// One cell to draw, at the terminal's line and column (0-based).
struct CellChange {
    int line = 0;
    int column = 0;
    CellLook look;

    friend bool operator==(const CellChange&, const CellChange&) = default;
};

struct CellUpdate {
    bool eraseFirst = false;  // the terminal's content is unknown: clear it, then draw all
    std::vector<CellChange> cells;
};

class ShownCells {
public:
    // The cells of `wanted` that `view` shows and the terminal does not show yet; from then on
    // they count as shown.
    CellUpdate update(const CellLooks& wanted, const TerminalView& view);
    // The terminal's content is lost (a resize, another picture in between).
    void forget() { valid_ = false; }

private:
    CellLooks shown_{};
    bool valid_ = false;
    int firstRow_ = 1;
};

}  // namespace talmiro
