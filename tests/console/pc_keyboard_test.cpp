// The PC's codes for the keys the backends name. The backends' own tests check their mapping
// onto these names; here stand the PC's numbers.
#include "console/pc_keyboard.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace talmiro {
namespace {

// One key press and the codes it must give. A charCode of 0 means the press carries no character,
// so only scanCode tells the key.
struct PressCase {
    const char* what;
    PcKey key;
    std::uint8_t modifiers;
    std::uint8_t charCode;
    std::uint8_t scanCode;
};

// Compares whole KeyPress values, so the modifiers must come back exactly as they went in, even
// where one of them had no effect on the codes.
void expectPresses(std::initializer_list<PressCase> cases) {
    for (const PressCase& c : cases) {
        const KeyPress press = pcKeyPress(c.key, c.modifiers);
        EXPECT_EQ(press, (KeyPress{c.charCode, c.scanCode, c.modifiers})) << c.what;
    }
}

TEST(PcKeyboard, KeysWithoutACharacterInEveryModifierState) {
    const std::uint8_t CtrlAlt = ModCtrl | ModAlt;
    // Alt beats Ctrl and Ctrl beats Shift. F1 is 59, 84, 94 or 104 when plain or with Shift, Ctrl
    // or Alt, and F10 is nine more, so Ctrl+Shift+F10 is 94 + 9 = 103. F11 and F12 have a range of
    // their own from 133. Keypad keys ignore Alt: Alt with keypad 8 keeps the plain 72, and
    // Ctrl+Alt with keypad 4 gives the Ctrl code 115.
    expectPresses({
        {"F1", PcKey::F1, 0, 0, 59},
        {"F10", PcKey::F10, 0, 0, 68},
        {"Shift+F1", PcKey::F1, ModShift, 0, 84},
        {"Shift+F10", PcKey::F10, ModShift, 0, 93},
        {"Ctrl+F1", PcKey::F1, ModCtrl, 0, 94},
        {"Ctrl+Shift+F10: Ctrl wins", PcKey::F10, ModCtrl | ModShift, 0, 103},
        {"Alt+F1", PcKey::F1, ModAlt, 0, 104},
        {"Ctrl+Alt+F10: Alt wins", PcKey::F10, CtrlAlt, 0, 113},
        {"F11", PcKey::F11, 0, 0, 133},
        {"F12", PcKey::F12, 0, 0, 134},
        {"Shift+F11", PcKey::F11, ModShift, 0, 135},
        {"Ctrl+F12", PcKey::F12, ModCtrl, 0, 138},
        {"Alt+F12", PcKey::F12, ModAlt, 0, 140},
        {"Home", PcKey::Home, 0, 0, 71},
        {"Shift+Home: unchanged", PcKey::Home, ModShift, 0, 71},
        {"Ctrl+Home", PcKey::Home, ModCtrl, 0, 119},
        {"Alt+Home", PcKey::Home, ModAlt, 0, 151},
        {"Ctrl+Alt+Delete: Alt wins", PcKey::Delete, CtrlAlt, 0, 163},
        {"Ctrl+Up", PcKey::Up, ModCtrl, 0, 141},
        {"Alt+PgDn", PcKey::PageDown, ModAlt, 0, 161},
        {"keypad 7 as Home", PcKey::KeypadHome, 0, 0, 71},
        {"keypad 5", PcKey::KeypadCentre, 0, 0, 76},
        {"Ctrl+keypad 5", PcKey::KeypadCentre, ModCtrl, 0, 143},
        {"Alt+keypad 8: Alt types character numbers there", PcKey::KeypadUp, ModAlt, 0, 72},
        {"Ctrl+Alt+keypad 4", PcKey::KeypadLeft, CtrlAlt, 0, 115},
    });
    // F10 has four scan codes (68, 93, 103, 113), so isF10 must accept them all. The values 0 to 7
    // run through every combination of the three lowest modifier bits.
    for (std::uint8_t modifiers = 0; modifiers < 8; ++modifiers) {
        EXPECT_TRUE(isF10(pcKeyPress(PcKey::F10, modifiers))) << int(modifiers);
    }
}

TEST(PcKeyboard, ControlKeysCarryTheirCharacters) {
    // Ctrl and Alt change the character of Enter and Backspace but not the scan code: Enter stays
    // 28 with 13, 10 or 0. Tab also changes its scan code, from 15 to 148 or 165.
    expectPresses({
        {"Enter", PcKey::Enter, 0, 13, 28},
        {"Ctrl+Enter", PcKey::Enter, ModCtrl, 10, 28},
        {"Alt+Enter", PcKey::Enter, ModAlt, 0, 28},
        {"keypad Enter", PcKey::KeypadEnter, 0, 13, 28},
        {"Backspace", PcKey::Backspace, 0, 8, 14},
        {"Ctrl+Backspace", PcKey::Backspace, ModCtrl, 127, 14},
        {"Alt+Backspace", PcKey::Backspace, ModAlt, 0, 14},
        {"Tab", PcKey::Tab, 0, 9, 15},
        {"Shift+Tab", PcKey::Tab, ModShift, 0, 15},
        {"Ctrl+Tab", PcKey::Tab, ModCtrl, 0, 148},
        {"Alt+Tab", PcKey::Tab, ModAlt, 0, 165},
        {"Esc", PcKey::Esc, 0, 27, 1},
        {"Ctrl+Esc", PcKey::Esc, ModCtrl, 27, 1},
        {"Alt+Esc", PcKey::Esc, ModAlt, 0, 1},
    });
}

TEST(PcKeyboard, CharacterKeysByTheirUsLegend) {
    // The ends of every row, a letter from the middle, and characters that are no key's legend.
    const std::pair<char32_t, int> cases[] = {
        {U'`', 41}, {U'1', 2},   {U'0', 11},  {U'-', 12},     {U'=', 13}, {U'q', 16}, {U']', 27},
        {U'a', 30}, {U'\'', 40}, {U'\\', 43}, {U'z', 44},     {U'm', 50}, {U'/', 53}, {U' ', 57},
        {U'T', 20}, {U'!', 0},   {U'\r', 0},  {U'\u00e9', 0}, {U'\0', 0},
    };
    // A result of 0 means no key has that legend. Letters match in either case, so T gives 20, but
    // a shifted sign such as ! gives 0.
    for (const auto& [legend, scanCode] : cases) {
        EXPECT_EQ(pcScanCodeOfLegend(legend), scanCode)
            << std::hex << static_cast<std::uint32_t>(legend);
    }
    // A letter's code is its place in the alphabet, in either case. The keys 6 and - give 30 and
    // 31, the codes of ^ and _ (94 - 64 and 95 - 64). Here -1 stands for an empty optional, which
    // no real code can equal.
    const std::pair<char32_t, int> control[] = {
        {U'a', 1},  {U'C', 3},  {U'z', 26}, {U'[', 27}, {U'\\', 28},
        {U']', 29}, {U'6', 30}, {U'-', 31}, {U'1', -1}, {U'.', -1},
    };
    for (const auto& [legend, code] : control) {
        const std::optional<std::uint8_t> got = pcControlCode(legend);
        EXPECT_EQ(got ? int(*got) : -1, code) << std::hex << static_cast<std::uint32_t>(legend);
    }
}

}  // namespace
}  // namespace talmiro
