/*
 * Turns one screen cell into the character and flags that show it as text. An empty cell keeps the
 * default blank, and the mark reverses its cell whatever the kind.
 */
#include "console/cell_look.h"

#include "console/pc_charset.h"
#include "console/pen_box.h"

namespace talmiro {

CellLook cellLook(const Screen& screen, int row, int column) {
    CellLook look;
    const Cell& cell = screen.cell(row, column);
    switch (cell.kind) {
        case CellKind::Empty:
            break;
        case CellKind::Character:
            look.character = pcToUnicode(cell.code);
            break;
        case CellKind::Pen:
            look.character = penCellCharacter(screen, row, column);
            look.pen = true;
            break;
    }
    look.reverse = screen.markRow == row && screen.markColumn == column;
    return look;
}

}  // namespace talmiro
