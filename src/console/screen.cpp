/*
 * Reads the picture back, as pixels with the line-input mark applied or as text. The text holds
 * one byte per cell, the raw PC code and not UTF-8, so text() gives 25 lines of 41 bytes.
 */
#include "console/screen.h"

namespace talmiro {

std::uint8_t Screen::shownPixel(int x, int y) const {
    std::uint8_t c = pixel(x, y);
    // Pixels count from 0 and cells from 1: x = 8..15 divides to 1, which is column 2.
    if (markRow != 0 && y / kCellSize == markRow - 1 && x / kCellSize == markColumn - 1) {
        return static_cast<std::uint8_t>(3 - c);
    }
    return c;
}

std::string Screen::rowText(int row) const {
    std::string text(kTextColumns, ' ');
    for (int column = 1; column <= kTextColumns; ++column) {
        const Cell& c = cell(row, column);
        if (c.kind == CellKind::Character) {
            text[column - 1] = static_cast<char>(c.code);
        }
    }
    return text;
}

std::string Screen::text() const {
    std::string all;
    for (int row = 1; row <= kTextRows; ++row) {
        all += rowText(row);
        all += '\n';
    }
    return all;
}

}  // namespace talmiro
