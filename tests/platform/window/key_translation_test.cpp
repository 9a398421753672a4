/*
 * Checks how SDL keyboard input becomes PC key presses, each a character code, a scan code and
 * modifier bits. A press can come by two paths: translateKeyDown handles keys whose character does
 * not arrive as text, and translateText turns UTF-8 input into PC characters. The tables pin down
 * which path owns which key, so that one keystroke is not reported twice. The remaining tests
 * cover the F10 hotkey, the Alt+Enter display toggle and the scan codes by key position.
 */
#include "platform/window/key_translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talmiro {
namespace {

// One key-down and the press it must give. The scan code is compared only when a press is
// expected, so it stands at 0 in the rows with charCode -1.
struct KeyCase {
    const char* name;
    SDL_Keycode key;
    SDL_Scancode scancode;
    std::uint16_t mod;
    int charCode;  // -1: the key-down gives no press (its press comes as text, or none)
    int scanCode;
};

constexpr std::uint16_t kNum = KMOD_NUM;

// A charCode of 0 marks a press known by its scan code alone. Function keys have a block of codes
// for each modifier: F1 is 59 plain, 84 with Shift and 104 with Alt, and F10, nine keys on, gives
// 68, 93 and 113. F11 and F12 lie outside these blocks, from 133 upwards. With Ctrl or Alt the
// cursor keys change their codes too, as Left does from 75 to 115 with Ctrl.
const KeyCase kKeyCases[] = {
    // Keys whose character text input never carries.
    {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, 0, 13, 28},
    {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, kNum, 13, 28},
    {"Ctrl+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL, 10, 28},
    {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0, 8, 14},
    {"Ctrl+Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_RCTRL, 127, 14},
    {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, 0, 9, 15},
    {"Shift+Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT, 0, 15},
    {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, 27, 1},
    // Ctrl with a letter: 1..26 and the letter's own scan code, whatever Caps and Num Lock say.
    {"Ctrl+A", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, 1, 30},
    {"Ctrl+Shift+C", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL | KMOD_LSHIFT, 3, 46},
    {"Ctrl+Z with Caps and Num Lock", SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL | KMOD_CAPS | kNum, 26,
     44},
    {"Ctrl+[", SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL, 27, 26},
    // F10 in every state, as the hotkey capture needs it.
    {"F10", SDLK_F10, SDL_SCANCODE_F10, 0, 0, 68},
    {"Shift+F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_RSHIFT, 0, 93},
    {"Ctrl+F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_LCTRL, 0, 103},
    {"Alt+F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_LALT, 0, 113},
    {"Ctrl+Alt+Shift+F10: Alt wins", SDLK_F10, SDL_SCANCODE_F10,
     KMOD_LCTRL | KMOD_LALT | KMOD_LSHIFT, 0, 113},
    {"F10 with Caps and Num Lock", SDLK_F10, SDL_SCANCODE_F10, KMOD_CAPS | kNum, 0, 68},
    // The other function keys.
    {"F1", SDLK_F1, SDL_SCANCODE_F1, 0, 0, 59},
    {"Shift+F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_LSHIFT, 0, 84},
    {"Ctrl+F5", SDLK_F5, SDL_SCANCODE_F5, KMOD_LCTRL, 0, 98},
    {"Alt+F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_RALT, 0, 104},
    {"F11", SDLK_F11, SDL_SCANCODE_F11, 0, 0, 133},
    {"F12", SDLK_F12, SDL_SCANCODE_F12, 0, 0, 134},
    {"Shift+F11", SDLK_F11, SDL_SCANCODE_F11, KMOD_LSHIFT, 0, 135},
    {"Ctrl+F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_LCTRL, 0, 138},
    {"Alt+F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_LALT, 0, 140},
    // Cursor and editing keys; Shift leaves them as they are.
    {"Up", SDLK_UP, SDL_SCANCODE_UP, 0, 0, 72},
    {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, 0, 0, 75},
    {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0, 0, 77},
    {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, kNum, 0, 80},
    {"Home", SDLK_HOME, SDL_SCANCODE_HOME, 0, 0, 71},
    {"End", SDLK_END, SDL_SCANCODE_END, 0, 0, 79},
    {"PgUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0, 0, 73},
    {"PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0, 0, 81},
    {"Ins", SDLK_INSERT, SDL_SCANCODE_INSERT, 0, 0, 82},
    {"Del", SDLK_DELETE, SDL_SCANCODE_DELETE, 0, 0, 83},
    {"Shift+Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LSHIFT, 0, 75},
    {"Ctrl+Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL, 0, 115},
    {"Ctrl+Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_LCTRL, 0, 119},
    {"Alt+Up", SDLK_UP, SDL_SCANCODE_UP, KMOD_LALT, 0, 152},
    // The keypad: cursor keys without Num Lock, digits (as text) with it.
    {"keypad 8 without Num Lock", SDLK_KP_8, SDL_SCANCODE_KP_8, 0, 0, 72},
    {"keypad 1 without Num Lock", SDLK_KP_1, SDL_SCANCODE_KP_1, 0, 0, 79},
    {"keypad . without Num Lock", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 0, 0, 83},
    {"keypad 8 with Num Lock", SDLK_KP_8, SDL_SCANCODE_KP_8, kNum, -1, 0},
    // Presses that come as text only, so that none arrives twice.
    {"letter", SDLK_a, SDL_SCANCODE_A, 0, -1, 0},
    {"Shift+letter", SDLK_t, SDL_SCANCODE_T, KMOD_LSHIFT, -1, 0},
    {"digit", SDLK_1, SDL_SCANCODE_1, 0, -1, 0},
    {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, 0, -1, 0},
    {"Alt+letter", SDLK_x, SDL_SCANCODE_X, KMOD_LALT, -1, 0},
    {"Ctrl+Alt+letter (AltGr on some keyboards)", SDLK_q, SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_LALT,
     -1, 0},
    {"keypad +", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0, -1, 0},
    // Keys that give no press at all.
    {"Shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, -1, 0},
    {"Caps Lock", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 0, -1, 0},
};

// Runs the whole table through translateKeyDown. A new key belongs either here with its codes or
// with -1 if text input delivers it.
TEST(KeyTranslation, KeyDownGivesThePcCodesOrLeavesThePressToText) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        const std::optional<KeyPress> press = translateKeyDown(c.key, c.scancode, c.mod);
        // No press is the right answer here, so the case ends before the assertion below, which
        // demands one.
        if (c.charCode < 0) {
            EXPECT_FALSE(press.has_value());
            continue;
        }
        // A missing press ends the whole test, not just this case, since the lines below read
        // through the optional.
        ASSERT_TRUE(press.has_value());
        EXPECT_EQ(press->charCode, c.charCode);
        EXPECT_EQ(press->scanCode, c.scanCode);
        // The expected bits are not in the table: they come from modifierBits for the same SDL
        // state, so a press must report the modifiers that were held, even where they also changed
        // its scan code.
        EXPECT_EQ(press->modifiers, modifierBits(c.mod));
    }
}

// Joins the two halves of the hotkey: what translateKeyDown gives for F10 must be what isF10
// accepts. The scan code differs with the modifier (68, 93, 103 or 113), so isF10 has to know all
// four. Left and right modifier keys and two pairs of modifiers are tried as well.
TEST(KeyTranslation, EveryF10IsTheHotkey) {
    const int states[] = {0,
                          KMOD_LSHIFT,
                          KMOD_RSHIFT,
                          KMOD_LCTRL,
                          KMOD_RCTRL,
                          KMOD_LALT,
                          KMOD_RALT,
                          KMOD_LSHIFT | KMOD_LCTRL,
                          KMOD_LCTRL | KMOD_RALT};
    for (int mod : states) {
        SCOPED_TRACE(mod);
        const std::optional<KeyPress> press =
            translateKeyDown(SDLK_F10, SDL_SCANCODE_F10, static_cast<std::uint16_t>(mod));
        ASSERT_TRUE(press.has_value());
        EXPECT_TRUE(isF10(*press));
    }
}

// Either Alt key and either Enter key will do, and Num Lock does not matter. Ctrl held together
// with Alt rules the toggle out; the key table above names that pair as AltGr on some keyboards.
TEST(KeyTranslation, AltEnterTogglesTheDisplayAndNothingElseDoes) {
    EXPECT_TRUE(isDisplayToggle(SDLK_RETURN, KMOD_LALT));
    EXPECT_TRUE(isDisplayToggle(SDLK_RETURN, KMOD_RALT | KMOD_NUM));
    EXPECT_TRUE(isDisplayToggle(SDLK_KP_ENTER, KMOD_LALT));
    EXPECT_FALSE(isDisplayToggle(SDLK_RETURN, 0));
    EXPECT_FALSE(isDisplayToggle(SDLK_RETURN, KMOD_LCTRL | KMOD_LALT));
    EXPECT_FALSE(isDisplayToggle(SDLK_F10, KMOD_LALT));
}

// Collects what translateText appends for one piece of text, with no modifiers. The scan code
// defaults to 0 for the tests that look only at characters.
std::vector<KeyPress> text(const std::string& utf8, std::uint8_t scanCode = 0) {
    std::vector<KeyPress> presses;
    translateText(utf8, scanCode, 0, presses);
    return presses;
}

// Keeps just the character codes, so that the text cases can list plain numbers.
std::vector<int> codes(const std::vector<KeyPress>& presses) {
    std::vector<int> result;
    for (const KeyPress& p : presses) {
        result.push_back(p.charCode);
    }
    return result;
}

TEST(KeyTranslation, TextBecomesPcCharacters) {
    struct TextCase {
        const char* name;
        std::string utf8;
        std::vector<int> codes;
    };
    // The bytes C3 A9 are U+00E9, which is 130 in the PC character set. Malformed input is dropped
    // without losing what follows: C0 AF would decode to a slash in too many bytes, so only the B
    // after it remains. Some literals are split in two because a hex escape takes in every hex
    // digit after it, and "\x80A" would be read as one escape.
    const TextCase cases[] = {
        {"capital T", "T", {'T'}},
        {"small t", "t", {'t'}},
        {"ASCII punctuation", "\"A,B\"", {'"', 'A', ',', 'B', '"'}},
        {"blank", " ", {' '}},
        {"two-byte letters", "\xC3\xA9\xC3\x84", {130, 142}},            // e acute, A umlaut
        {"three-byte symbols", "\xE2\x96\x91\xE2\x94\x80", {176, 196}},  // light shade, box line
        {"outside the PC set", "A\xE2\x82\xACZ", {'A', 'Z'}},            // the euro sign is dropped
        {"emoji, four bytes", "\xF0\x9F\x98\x80", {}},
        {"controls come from keys", "\r\t\b\x1B\x7F", {}},
        {"stray continuation byte",
         "\x80"
         "A",
         {'A'}},
        {"cut-off sequence", "\xC3", {}},
        {"overlong encoding of a slash",
         "\xC0\xAF"
         "B",
         {'B'}},
        {"encoded surrogate",
         "\xED\xA0\x80"
         "C",
         {'C'}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codes(text(c.utf8)), c.codes);
    }
}

// Only the first character of a text carries the key's scan code; those after it get 0, as "ab"
// with 30 gives 30 and then 0.
TEST(KeyTranslation, TextGetsTheScanCodeOfItsKeyOnItsFirstCharacter) {
    const std::vector<KeyPress> one = text("T", pcScanCode(SDL_SCANCODE_T));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].scanCode, 20);
    // An input method may deliver several characters from one key.
    const std::vector<KeyPress> several = text("ab", 30);
    ASSERT_EQ(several.size(), 2u);
    EXPECT_EQ(several[0].scanCode, 30);
    EXPECT_EQ(several[1].scanCode, 0);
}

// PC codes run along each row of the keyboard: Q to P are 16 to 25, A to L 30 to 38, Z to M 44 to
// 50. SDL numbers its letters alphabetically, so no fixed offset leads from one to the other. A
// key without a PC code gives 0.
TEST(KeyTranslation, PcScanCodesFollowTheKeyboardRows) {
    const std::pair<SDL_Scancode, int> cases[] = {
        {SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_1, 2},       {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_Q, 16},     {SDL_SCANCODE_P, 25},      {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_L, 38},     {SDL_SCANCODE_Z, 44},      {SDL_SCANCODE_M, 50},
        {SDL_SCANCODE_SPACE, 57}, {SDL_SCANCODE_F1, 59},     {SDL_SCANCODE_F10, 68},
        {SDL_SCANCODE_KP_5, 76},  {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const auto& [scancode, pc] : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(scancode));
        EXPECT_EQ(pcScanCode(scancode), pc);
    }
}

}  // namespace
}  // namespace talmiro
