// The picture as plain data: the 320x200 plane of colour numbers and, beside it, what each of the
// 40x25 text cells last received. Backends render from this; tests read it back.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace talmiro {

constexpr int kPlaneWidth = 320;
constexpr int kPlaneHeight = 200;
constexpr int kTextColumns = 40;
constexpr int kTextRows = 25;
constexpr int kCellSize = 8;

// Colour numbers of the four-colour picture.
enum Colour : std::uint8_t {
    ColourBackground = 0,  // shown blue
    ColourCyan = 1,
    ColourMagenta = 2,
    ColourText = 3,  // shown light grey
};

// What a text cell holds, for backends that show cells rather than pixels (the terminal) and for
// tests that read the screen as text.
enum class CellKind : std::uint8_t {
    Empty,      // cleared, or scrolled in blank
    Character,  // a character was printed here last; `code` says which
    Pen,        // pen lines were drawn into the cell after its last character
};

struct Cell {
    CellKind kind = CellKind::Empty;
    std::uint8_t code = 0;  // PC character code, for CellKind::Character
};

struct Screen {
    std::array<std::uint8_t, kPlaneWidth * kPlaneHeight> pixels{};  // colour numbers 0..3
    std::array<Cell, kTextColumns * kTextRows> cells{};
    // The line-input mark: the cell shown with every pixel c as 3 - c. Row 0 means no mark.
    int markRow = 0;
    int markColumn = 0;
    // The row last written or typed on, for a display that shows only part of the rows.
    int rowInUse = 1;
    // Bumped on every change, so a backend can tell whether it must draw again.
    std::uint64_t version = 0;

    std::uint8_t pixel(int x, int y) const { return pixels[y * kPlaneWidth + x]; }
    // The pixel as shown, the line-input mark applied.
    std::uint8_t shownPixel(int x, int y) const;
    // 1-based row and column.
    const Cell& cell(int row, int column) const {
        return cells[(row - 1) * kTextColumns + (column - 1)];
    }
    Cell& cell(int row, int column) { return cells[(row - 1) * kTextColumns + (column - 1)]; }

    // The characters of one row (1-based), 40 of them; cells without a character read as
    // blanks. For tests and for the terminal display.
    std::string rowText(int row) const;
    // All 25 rows, each followed by '\n'.
    std::string text() const;
};

}  // namespace talmiro
