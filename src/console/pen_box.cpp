#include "console/pen_box.h"

#include <algorithm>

namespace talmiro {

namespace {

bool lit(const Screen& screen, int x, int y) {
    return x >= 0 && y >= 0 && x < kPlaneWidth && y < kPlaneHeight &&
           screen.pixel(x, y) != ColourBackground;
}

// Only lines join lines: the glyph of a printed neighbour may touch the border too.
bool penCell(const Screen& screen, int row, int column) {
    return row >= 1 && row <= kTextRows && column >= 1 && column <= kTextColumns &&
           screen.cell(row, column).kind == CellKind::Pen;
}

}  // namespace

PenLinks penLinks(const Screen& screen, int row, int column) {
    const int x0 = (column - 1) * kCellSize;
    const int y0 = (row - 1) * kCellSize;
    const int x1 = x0 + kCellSize - 1;
    const int y1 = y0 + kCellSize - 1;
    const bool above = penCell(screen, row - 1, column);
    const bool below = penCell(screen, row + 1, column);
    const bool before = penCell(screen, row, column - 1);
    const bool after = penCell(screen, row, column + 1);
    PenLinks links;
    for (int k = 0; k < kCellSize; ++k) {
        links.up = links.up || (above && lit(screen, x0 + k, y0) && lit(screen, x0 + k, y0 - 1));
        links.down =
            links.down || (below && lit(screen, x0 + k, y1) && lit(screen, x0 + k, y1 + 1));
        links.left =
            links.left || (before && lit(screen, x0, y0 + k) && lit(screen, x0 - 1, y0 + k));
        links.right =
            links.right || (after && lit(screen, x1, y0 + k) && lit(screen, x1 + 1, y0 + k));
    }
    return links;
}

char32_t boxCharacter(const PenLinks& links) {
    const int index =
        (links.up ? 1 : 0) | (links.down ? 2 : 0) | (links.left ? 4 : 0) | (links.right ? 8 : 0);
    static constexpr char32_t kBoxes[16] = {
        U' ',       // none
        U'\u2502',  // up: │
        U'\u2502',  // down: │
        U'\u2502',  // up down: │
        U'\u2500',  // left: ─
        U'\u2518',  // up left: ┘
        U'\u2510',  // down left: ┐
        U'\u2524',  // up down left: ┤
        U'\u2500',  // right: ─
        U'\u2514',  // up right: └
        U'\u250c',  // down right: ┌
        U'\u251c',  // up down right: ├
        U'\u2500',  // left right: ─
        U'\u2534',  // up left right: ┴
        U'\u252c',  // down left right: ┬
        U'\u253c',  // all four: ┼
    };
    return kBoxes[index];
}

char32_t penCellCharacter(const Screen& screen, int row, int column) {
    const PenLinks links = penLinks(screen, row, column);
    if (links != PenLinks{}) {
        return boxCharacter(links);
    }
    // Lines that stay inside the cell: show their shape by the extent of the lit pixels.
    const int x0 = (column - 1) * kCellSize;
    const int y0 = (row - 1) * kCellSize;
    int left = kCellSize, right = -1, top = kCellSize, bottom = -1;
    for (int y = 0; y < kCellSize; ++y) {
        for (int x = 0; x < kCellSize; ++x) {
            if (lit(screen, x0 + x, y0 + y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return U' ';
    }
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    if (width > height) {
        return U'\u2500';
    }
    if (height > width) {
        return U'\u2502';
    }
    return U'\u00b7';
}

}  // namespace talmiro
