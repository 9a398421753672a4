#include "console/pc_charset.h"

#include <algorithm>
#include <array>
#include <utility>

namespace talmiro {
namespace {

// One Unicode character per PC code. Codes 1..31 and 127 carry the shapes the PC shows for
// them rather than their control meanings, so that a terminal can display every code.
// clang-format off
constexpr std::array<char32_t, 256> kPcToUnicode = {
    U' ', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',  // 00
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',  // 08
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',  // 10
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',  // 18
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'',  // 20
    U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',  // 28
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7',  // 30
    U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',  // 38
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G',  // 40
    U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',  // 48
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W',  // 50
    U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',  // 58
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g',  // 60
    U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',  // 68
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w',  // 70
    U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',  // 78
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',  // 80
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',  // 88
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',  // 90
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',  // 98
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',  // A0
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',  // A8
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',  // B0
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',  // B8
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',  // C0
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',  // C8
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',  // D0
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',  // D8
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',  // E0
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',  // E8
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',  // F0
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',  // F8
};
// clang-format on

// Characters that are not in the table but look like, or are commonly written for, one of its
// shapes; keyboards and pasted text deliver these too.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 7> kLookAlikes = {{
    {U'\u03B2', 0xE1},  // Greek beta for the sharp s
    {U'\u03BC', 0xE6},  // Greek mu for the micro sign
    {U'\u2211', 0xE4},  // n-ary sum for capital sigma
    {U'\u2126', 0xEA},  // ohm sign for capital omega
    {U'\u03D5', 0xED},  // phi symbol
    {U'\u2205', 0xED},  // empty set, drawn like phi
    {U'\u2208', 0xEE},  // element of, drawn like epsilon
}};

// Small accented letters and their capitals, where the PC set has both.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 8> kAccentedCapitals = {{
    {0x81, 0x9A},  // u diaeresis
    {0x82, 0x90},  // e acute
    {0x84, 0x8E},  // a diaeresis
    {0x86, 0x8F},  // a ring
    {0x87, 0x80},  // c cedilla
    {0x91, 0x92},  // ae
    {0x94, 0x99},  // o diaeresis
    {0xA4, 0xA5},  // n tilde
}};

}  // namespace

char32_t pcToUnicode(std::uint8_t code) {
    return kPcToUnicode[code];
}

std::optional<std::uint8_t> unicodeToPc(char32_t character) {
    // The C0 controls and DEL keep their codes: keys such as Enter, Tab, Backspace and Esc
    // arrive as these and mean the same on the PC.
    if (character <= 0x7F)
        return static_cast<std::uint8_t>(character);
    for (int code = 1; code < 256; ++code) {
        if (kPcToUnicode[code] == character)
            return static_cast<std::uint8_t>(code);
    }
    auto alike = std::find_if(kLookAlikes.begin(), kLookAlikes.end(),
                              [character](const auto& entry) { return entry.first == character; });
    if (alike != kLookAlikes.end())
        return alike->second;
    return std::nullopt;
}

bool isPrintControl(std::uint8_t code) {
    return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
}

std::uint8_t pcCapital(std::uint8_t code) {
    if (code >= 'a' && code <= 'z') {
        return static_cast<std::uint8_t>(code - 'a' + 'A');
    }
    for (const auto& [small, capital] : kAccentedCapitals) {
        if (code == small) {
            return capital;
        }
    }
    return code;
}

}  // namespace talmiro
