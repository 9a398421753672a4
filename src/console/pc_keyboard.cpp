/*
 * Turns a named key and its modifiers into the character code and scan code a PC would report.
 * pcKeyPress starts from the unmodified scan code of pcScanCode, then finds the modified one by an
 * offset or in the cursor table. Character keys go another way: they are looked up by legend in a
 * table built at compile time. The range tests and table offsets rely on the order of PcKey, so
 * its entries cannot be moved alone.
 */
#include "console/pc_keyboard.h"

#include <array>
#include <string_view>
#include <utility>

namespace talmiro {

namespace {

constexpr std::uint8_t kNoCode = 0;

// The codes of a key without a character: alone, with Ctrl, with Alt (0: as alone).
struct CursorCodes {
    // Only alt is tested for 0 before use; plain and ctrl are taken as they stand, so a row must
    // fill both.
    std::uint8_t plain, ctrl, alt;
};

// From PcKey::Home to PcKey::KeypadDelete, in the order of the enumeration.
constexpr std::array<CursorCodes, 21> kCursorCodes{{
    {71, 119, 151},  // Home
    {72, 141, 152},  // Up
    {73, 132, 153},  // PageUp
    {75, 115, 155},  // Left
    {77, 116, 157},  // Right
    {79, 117, 159},  // End
    {80, 145, 160},  // Down
    {81, 118, 161},  // PageDown
    {82, 146, 162},  // Insert
    {83, 147, 163},  // Delete
    {71, 119, 0},    // keypad 7
    {72, 141, 0},    // keypad 8
    {73, 132, 0},    // keypad 9
    {75, 115, 0},    // keypad 4
    {76, 143, 0},    // keypad 5
    {77, 116, 0},    // keypad 6
    {79, 117, 0},    // keypad 1
    {80, 145, 0},    // keypad 2
    {81, 118, 0},    // keypad 3
    {82, 146, 0},    // keypad 0
    {83, 147, 0},    // keypad .
}};

constexpr int index(PcKey key) {
    return static_cast<int>(key);
}

bool inRange(PcKey key, PcKey first, PcKey last) {
    return index(key) >= index(first) && index(key) <= index(last);
}

}  // namespace

std::uint8_t pcScanCode(PcKey key) {
    if (inRange(key, PcKey::F1, PcKey::F12)) {
        const int n = index(key) - index(PcKey::F1);
        // The codes of F11 and F12 do not follow on from F10: n = 9 gives 59 + 9 = 68, but n = 10
        // gives 133.
        return static_cast<std::uint8_t>(n < 10 ? scan::F1 + n : scan::F11 + (n - 10));
    }
    if (inRange(key, PcKey::Home, PcKey::KeypadDelete)) {
        return kCursorCodes[index(key) - index(PcKey::Home)].plain;
    }
    static constexpr std::pair<PcKey, std::uint8_t> kOthers[] = {
        {PcKey::Esc, 1},           {PcKey::Backspace, 14},
        {PcKey::Tab, 15},          {PcKey::Enter, 28},
        {PcKey::KeypadEnter, 28},  {PcKey::KeypadMinus, 74},
        {PcKey::KeypadPlus, 78},   {PcKey::KeypadMultiply, 55},
        {PcKey::KeypadDivide, 53}, {PcKey::ExtraBackslash, 86},
    };
    for (const auto& [named, code] : kOthers) {
        if (named == key) {
            return code;
        }
    }
    // Reached only by a value outside the enumeration, since the named keys are covered above.
    return kNoCode;
}

KeyPress pcKeyPress(PcKey key, std::uint8_t modifiers) {
    const bool shift = modifiers & ModShift;
    const bool ctrl = modifiers & ModCtrl;
    const bool alt = modifiers & ModAlt;
    const std::uint8_t plain = pcScanCode(key);
    auto press = [modifiers](std::uint8_t charCode, std::uint8_t scanCode) {
        return KeyPress{charCode, scanCode, modifiers};
    };
    if (inRange(key, PcKey::F1, PcKey::F12)) {
        // F1..F10 have their modified codes in blocks of ten, F11 and F12 in pairs.
        const bool low = inRange(key, PcKey::F1, PcKey::F10);
        // Added to the unmodified code, with Alt tested first. F2 is 60, so Shift gives 85, Ctrl
        // 95 and Alt 105; F12 is 134, so they give 136, 138 and 140.
        const int step = alt ? (low ? 45 : 6) : ctrl ? (low ? 35 : 4) : shift ? (low ? 25 : 2) : 0;
        return press(0, static_cast<std::uint8_t>(plain + step));
    }
    if (inRange(key, PcKey::Home, PcKey::KeypadDelete)) {
        const CursorCodes& codes = kCursorCodes[index(key) - index(PcKey::Home)];
        // A zero Alt code falls through to the Ctrl test, not straight to the plain code: keypad 7
        // reports 119 with Ctrl+Alt, but 71 with Alt alone.
        return press(0, alt && codes.alt ? codes.alt : ctrl ? codes.ctrl : codes.plain);
    }
    switch (key) {
        case PcKey::Enter:
        case PcKey::KeypadEnter:
            return alt ? press(0, plain) : press(ctrl ? 10 : 13, plain);
        case PcKey::Backspace:
            return alt ? press(0, plain) : press(ctrl ? 127 : 8, plain);
        case PcKey::Tab:
            // Shift+Tab keeps scan code 15, so apart from the modifiers only its character code of
            // 0 tells it from Tab.
            return alt ? press(0, 165) : ctrl ? press(0, 148) : press(shift ? 0 : 9, plain);
        case PcKey::Esc:
            return press(alt ? 0 : 27, plain);
        default:
            // The keypad's operator keys and the extra backslash report no character here, only
            // the same scan code under any modifiers.
            return press(0, plain);
    }
}

namespace {

// The character keys row by row, as the PC numbers them from the top left, as a table by
// ASCII code (capitals as their small letters).
constexpr std::array<std::uint8_t, 128> legendTable() {
    struct Row {
        std::string_view legends;
        std::uint8_t first;
    };
    constexpr Row kRows[] = {
        {"`", 41},           {"1234567890-=", 2}, {"qwertyuiop[]", 16},
        {"asdfghjkl;'", 30}, {"\\", 43},          {"zxcvbnm,./", 44},
        {" ", 57},
    };
    std::array<std::uint8_t, 128> table{};
    for (const Row& row : kRows) {
        for (std::size_t k = 0; k < row.legends.size(); ++k) {
            const auto c = static_cast<unsigned char>(row.legends[k]);
            // The position in the row is added to the row's first code: e is third in its row, so
            // 16 + 2 = 18.
            table[c] = static_cast<std::uint8_t>(row.first + k);
            if (c >= 'a' && c <= 'z') {
                table[c - 'a' + 'A'] = table[c];
            }
        }
    }
    return table;
}

constexpr std::array<std::uint8_t, 128> kLegendScanCodes = legendTable();

}  // namespace

std::uint8_t pcScanCodeOfLegend(char32_t legend) {
    // The bound is checked before indexing because legend may be any Unicode character; ASCII
    // characters in no row read as 0, the same as kNoCode.
    return legend < kLegendScanCodes.size() ? kLegendScanCodes[legend] : kNoCode;
}

std::optional<std::uint8_t> pcControlCode(char32_t legend) {
    if (legend >= 'a' && legend <= 'z') {
        return static_cast<std::uint8_t>(legend - 'a' + 1);
    }
    if (legend >= 'A' && legend <= 'Z') {
        return static_cast<std::uint8_t>(legend - 'A' + 1);
    }
    switch (legend) {
        case '[':
            return 27;
        case '\\':
            return 28;
        case ']':
            return 29;
        case '6':
            return 30;
        case '-':
            return 31;
        default:
            return std::nullopt;
    }
}

}  // namespace talmiro
