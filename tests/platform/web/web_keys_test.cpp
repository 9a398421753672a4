#include "platform/web/web_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace talmiro {
namespace {

struct Case {
    const char* key;
    const char* code;
    std::uint8_t modifiers;
    std::vector<KeyPress> expected;
};

std::vector<KeyPress> translate(const Case& c) {
    std::vector<KeyPress> presses;
    translateDomKey(c.key, c.code, c.modifiers, presses);
    return presses;
}

TEST(WebKeys, KeyDownsGiveThePcsCodes) {
    const std::vector<Case> cases = {
        // Characters from `key`, the scan code from the key's position.
        {"a", "KeyA", 0, {{'a', 30, 0}}},
        {"A", "KeyA", ModShift, {{'A', 30, ModShift}}},
        {"7", "Digit7", 0, {{'7', 8, 0}}},
        {" ", "Space", 0, {{' ', 57, 0}}},
        // A layout other than the US one: the French A key is where the US Q is.
        {"a", "KeyQ", 0, {{'a', 16, 0}}},
        // Letters outside ASCII go through the PC character set; one it lacks is dropped.
        {"\xC3\xA9", "Digit2", 0, {{0x82, 3, 0}}},
        {"\xC3\x85", "BracketLeft", ModShift, {{0x8F, 26, ModShift}}},
        {"\xE2\x82\xAC", "KeyE", ModCtrl | ModAlt, {}},
        // AltGr as Ctrl+Alt: the character the browser worked out.
        {"@", "KeyQ", ModCtrl | ModAlt, {{'@', 16, ModCtrl | ModAlt}}},
        // Ctrl with a letter types its control character; with a digit nothing.
        {"c", "KeyC", ModCtrl, {{3, 46, ModCtrl}}},
        {"1", "Digit1", ModCtrl, {}},
        // The keys that type no printable character.
        {"Enter", "Enter", 0, {{13, 28, 0}}},
        {"Enter", "NumpadEnter", 0, {{13, 28, 0}}},
        {"Backspace", "Backspace", 0, {{8, 14, 0}}},
        {"Escape", "Escape", 0, {{27, 1, 0}}},
        {"Tab", "Tab", 0, {{9, 15, 0}}},
        {"ArrowLeft", "ArrowLeft", 0, {{0, 75, 0}}},
        {"ArrowUp", "ArrowUp", ModCtrl, {{0, 141, ModCtrl}}},
        {"Delete", "Delete", 0, {{0, 83, 0}}},
        {"F1", "F1", 0, {{0, 59, 0}}},
        {"F12", "F12", 0, {{0, 134, 0}}},
        // F10 in every state, each with its own code, so the console knows all of them.
        {"F10", "F10", 0, {{0, 68, 0}}},
        {"F10", "F10", ModShift, {{0, 93, ModShift}}},
        {"F10", "F10", ModCtrl, {{0, 103, ModCtrl}}},
        {"F10", "F10", ModAlt, {{0, 113, ModAlt}}},
        // The keypad: digits with Num Lock on, the cursor keys' meanings with it off.
        {"7", "Numpad7", 0, {{'7', 71, 0}}},
        {"Home", "Numpad7", 0, {{0, 71, 0}}},
        {"Clear", "Numpad5", 0, {{0, 76, 0}}},
        {"-", "NumpadSubtract", 0, {{'-', 74, 0}}},
        // Keys that give no press: a modifier alone, a dead key, an unnamed key.
        {"Shift", "ShiftLeft", ModShift, {}},
        {"Dead", "BracketLeft", 0, {}},
        {"Unidentified", "", 0, {}},
        {"AudioVolumeUp", "AudioVolumeUp", 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translate(c), c.expected) << c.key << " " << c.code << " " << int(c.modifiers);
    }
}

TEST(WebKeys, ThePcScanCodeOfAPosition) {
    EXPECT_EQ(pcScanCodeOfDomCode("KeyZ"), 44);
    EXPECT_EQ(pcScanCodeOfDomCode("Digit0"), 11);
    EXPECT_EQ(pcScanCodeOfDomCode("Slash"), 53);
    EXPECT_EQ(pcScanCodeOfDomCode("IntlBackslash"), 86);
    EXPECT_EQ(pcScanCodeOfDomCode("MetaLeft"), 0);
    EXPECT_EQ(pcScanCodeOfDomCode("Key"), 0);
}

}  // namespace
}  // namespace talmiro
