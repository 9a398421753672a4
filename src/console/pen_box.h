// How a text cell that holds pen lines is shown in a text terminal: as the box-drawing character
// that joins the cell's lines to those of its neighbours.
#pragma once

#include "console/screen.h"

namespace talmiro {

// Which sides of a cell its lines run out of into the neighbouring cells.
struct PenLinks {
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;

    friend bool operator==(const PenLinks&, const PenLinks&) = default;
};

// A line runs out of a side where a lit pixel on the cell's border touches a lit pixel just
// across it, in a neighbour that holds pen lines too. Lit means any colour but the background.
// 1-based row and column.
PenLinks penLinks(const Screen& screen, int row, int column);

// The box-drawing character for the links: ─ │ ┌ ┐ └ ┘ ├ ┤ ┬ ┴ ┼, a line that leaves on one
// side only as ─ or │. Without links: a blank.
char32_t boxCharacter(const PenLinks& links);

// The character a pen cell is shown as: its box-drawing character, or for lines that stay inside
// the cell a ─, │ or · after their shape; a blank when no pixel is lit.
char32_t penCellCharacter(const Screen& screen, int row, int column);

}  // namespace talmiro
