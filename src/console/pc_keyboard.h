// The PC keyboard as the console expects it: a key press is a character code and the scan code
// of the key, the way the PC's keyboard services report it. Every display backend maps its own
// key events onto the names here (a key by its position, or the character it types), so that the
// PC's numbers stand in this one place.
#pragma once

#include <cstdint>
#include <optional>

namespace talmiro {

// Modifier bits of a key press.
enum KeyModifier : std::uint8_t {
    ModShift = 1,
    ModCtrl = 2,
    ModAlt = 4,
};

// One key press as the PC keyboard reports it: a character code (0 for keys without a
// character, such as function and cursor keys) and the PC scan code of the key.
struct KeyPress {
    std::uint8_t charCode = 0;
    std::uint8_t scanCode = 0;
    std::uint8_t modifiers = 0;

    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// PC scan codes the console itself needs to know.
namespace scan {
constexpr std::uint8_t F1 = 59;
constexpr std::uint8_t F2 = 60;
constexpr std::uint8_t ShiftF2 = 85;
constexpr std::uint8_t CtrlF2 = 95;
constexpr std::uint8_t AltF2 = 105;
constexpr std::uint8_t F10 = 68;
constexpr std::uint8_t ShiftF10 = 93;
constexpr std::uint8_t CtrlF10 = 103;
constexpr std::uint8_t AltF10 = 113;
constexpr std::uint8_t Home = 71;
constexpr std::uint8_t Up = 72;
constexpr std::uint8_t PageUp = 73;
constexpr std::uint8_t Left = 75;
constexpr std::uint8_t Right = 77;
constexpr std::uint8_t End = 79;
constexpr std::uint8_t Down = 80;
constexpr std::uint8_t PageDown = 81;
constexpr std::uint8_t Insert = 82;
constexpr std::uint8_t Delete = 83;
constexpr std::uint8_t F11 = 133;
constexpr std::uint8_t F12 = 134;
}  // namespace scan

// True for F10 in any Shift, Ctrl or Alt state.
constexpr bool isF10(const KeyPress& key) {
    return key.charCode == 0 && (key.scanCode == scan::F10 || key.scanCode == scan::ShiftF10 ||
                                 key.scanCode == scan::CtrlF10 || key.scanCode == scan::AltF10);
}

// True for F2 in any Shift, Ctrl or Alt state: the key that says the word (or the hint) aloud.
// The lesson uses no function key but F10, and browsers keep F1, F3, F5, F6 and F7 for
// themselves.
constexpr bool isSpeechKey(const KeyPress& key) {
    return key.charCode == 0 && (key.scanCode == scan::F2 || key.scanCode == scan::ShiftF2 ||
                                 key.scanCode == scan::CtrlF2 || key.scanCode == scan::AltF2);
}

// The keys that type no printable character, by their place on the PC keyboard. F1..F12 are in
// order. The keypad's digit keys are named after what they do with Num Lock off.
// clang-format off
enum class PcKey : std::uint8_t {
    Esc,
    Backspace,
    Tab,
    Enter,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    // The cursor block between the letters and the keypad.
    Home, Up, PageUp, Left, Right, End, Down, PageDown, Insert, Delete,
    // The keypad.
    KeypadHome, KeypadUp, KeypadPageUp, KeypadLeft, KeypadCentre, KeypadRight, KeypadEnd,
    KeypadDown, KeypadPageDown, KeypadInsert, KeypadDelete,
    KeypadMinus, KeypadPlus, KeypadMultiply, KeypadDivide, KeypadEnter,
    // The extra key beside the left Shift on keyboards outside the US.
    ExtraBackslash,
};
// clang-format on

// The function key F1 + `index` (0..11).
constexpr PcKey functionKey(int index) {
    return static_cast<PcKey>(static_cast<int>(PcKey::F1) + index);
}

// The key's scan code as it is pressed alone.
std::uint8_t pcScanCode(PcKey key);

// What the PC reports for the key with these modifiers held. Function keys have a code of their
// own for Shift, Ctrl and Alt; the cursor block and the keypad for Ctrl and Alt (Shift leaves
// them as they are; the keypad's Alt codes belong to typing character numbers, so Alt is
// ignored there); Enter, Backspace, Tab and Esc carry their control characters, which Ctrl and
// Alt change. Alt wins over Ctrl, Ctrl over Shift.
KeyPress pcKeyPress(PcKey key, std::uint8_t modifiers);

// The scan code of the character key whose unshifted US legend is `legend`: the small letters
// (capitals count as their small ones), the digits, the blank and - = [ ] ; ' ` \ , . /; 0 for
// any other character.
std::uint8_t pcScanCodeOfLegend(char32_t legend);

// The control character that Ctrl with the key of this legend types: 1..26 for the letters,
// 27..31 for [ \ ] 6 -; nothing for the other keys.
std::optional<std::uint8_t> pcControlCode(char32_t legend);

}  // namespace talmiro
