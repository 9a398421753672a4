// The PC character set (code page 437) and its Unicode equivalents.
#pragma once

#include <cstdint>
#include <optional>

namespace talmiro {

// The Unicode character shown for a PC code, codes 0..31 and 127 included (their PC shapes:
// smileys, card suits, arrows, the house); code 0 and 255 give a blank and a no-break space.
char32_t pcToUnicode(std::uint8_t code);

// The PC code of a Unicode character, if the PC character set has it. ASCII 0..127 maps to
// itself (controls included, as keys deliver them); the PC shapes of codes 1..31 and 127 map to
// their codes, and a few look-alikes (Greek beta, mu, the ohm sign) to the nearest PC shape.
std::optional<std::uint8_t> unicodeToPc(char32_t character);

// The codes the console acts on when it prints them, instead of showing their PC shapes: the
// bell (7), tab, line feed, cursor home, form feed and carriage return (9..13), and the four
// cursor moves (28..31). A text meant to be shown as it is may not hold them.
bool isPrintControl(std::uint8_t code);

// The capital of a small letter, as Caps Lock types it: a..z and the PC's accented small letters
// that have a capital in the set (\u00fc, \u00e9, \u00e4, \u00e5, \u00e7, \u00e6, \u00f6,
// \u00f1). Every other code is returned as it is.
std::uint8_t pcCapital(std::uint8_t code);

}  // namespace talmiro
