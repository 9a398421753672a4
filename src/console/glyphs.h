// The 8x8 glyphs of the PC character set, built into the program.
#pragma once

#include <cstdint>

namespace talmiro {

// Row r (0 top .. 7 bottom) of the glyph for `code`; bit 7 is the leftmost pixel.
std::uint8_t glyphRow(std::uint8_t code, int r);

// All eight rows of the glyph for `code`, top first.
const std::uint8_t* glyphRows(std::uint8_t code);

}  // namespace talmiro
