// What one text cell looks like as text (a text terminal, a teacher's preview): a character,
// its colour and whether it is shown in reverse video.
#pragma once

#include "console/screen.h"

namespace talmiro {

struct CellLook {
    char32_t character = U' ';
    bool pen = false;      // cyan pen line rather than light grey text
    bool reverse = false;  // the line-input mark

    friend bool operator==(const CellLook&, const CellLook&) = default;
};

// 1-based row and column.
CellLook cellLook(const Screen& screen, int row, int column);

}  // namespace talmiro
