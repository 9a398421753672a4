#include "frame/glyphs.h"

namespace talmiro {
// Placeholder until the glyph table lands: every printable code shows a filled box.
std::uint8_t glyphRow(std::uint8_t code, int r) { return (code > 32 && r > 0 && r < 7) ? 0x7E : 0; }
}  // namespace talmiro
