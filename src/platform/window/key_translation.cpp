#include "platform/window/key_translation.h"

#include "console/pc_charset.h"

namespace talmiro {

namespace {

KeyPress press(std::uint8_t charCode, std::uint8_t scanCode, std::uint8_t modifiers) {
    return KeyPress{charCode, scanCode, modifiers};
}

// Function keys: the PC gives every modifier state its own scan code, Alt winning over Ctrl
// and Ctrl over Shift when several are held.
std::uint8_t functionKeyScan(int index, std::uint8_t mods) {
    if (index < 10) {
        const int base = (mods & ModAlt)     ? 104
                         : (mods & ModCtrl)  ? 94
                         : (mods & ModShift) ? 84
                                             : 59;
        return static_cast<std::uint8_t>(base + index);
    }
    const int base = (mods & ModAlt) ? 139 : (mods & ModCtrl) ? 137 : (mods & ModShift) ? 135 : 133;
    return static_cast<std::uint8_t>(base + index - 10);
}

struct EditingKey {
    std::uint8_t plain;
    std::uint8_t ctrl;
    std::uint8_t alt;
};

// The cursor and editing block; Shift leaves their codes unchanged.
std::optional<EditingKey> editingKey(SDL_Keycode key, bool numLock) {
    switch (key) {
        case SDLK_HOME:
            return EditingKey{71, 119, 151};
        case SDLK_UP:
            return EditingKey{72, 141, 152};
        case SDLK_PAGEUP:
            return EditingKey{73, 132, 153};
        case SDLK_LEFT:
            return EditingKey{75, 115, 155};
        case SDLK_RIGHT:
            return EditingKey{77, 116, 157};
        case SDLK_END:
            return EditingKey{79, 117, 159};
        case SDLK_DOWN:
            return EditingKey{80, 145, 160};
        case SDLK_PAGEDOWN:
            return EditingKey{81, 118, 161};
        case SDLK_INSERT:
            return EditingKey{82, 146, 162};
        case SDLK_DELETE:
            return EditingKey{83, 147, 163};
        default:
            break;
    }
    // With Num Lock on the keypad types digits, which arrive as text.
    if (numLock) {
        return std::nullopt;
    }
    switch (key) {
        case SDLK_KP_7:
            return EditingKey{71, 119, 0};
        case SDLK_KP_8:
            return EditingKey{72, 141, 0};
        case SDLK_KP_9:
            return EditingKey{73, 132, 0};
        case SDLK_KP_4:
            return EditingKey{75, 115, 0};
        case SDLK_KP_5:
            return EditingKey{76, 143, 0};
        case SDLK_KP_6:
            return EditingKey{77, 116, 0};
        case SDLK_KP_1:
            return EditingKey{79, 117, 0};
        case SDLK_KP_2:
            return EditingKey{80, 145, 0};
        case SDLK_KP_3:
            return EditingKey{81, 118, 0};
        case SDLK_KP_0:
            return EditingKey{82, 146, 0};
        case SDLK_KP_PERIOD:
            return EditingKey{83, 147, 0};
        default:
            return std::nullopt;
    }
}

// Ctrl with a key gives a control character (the letters 1..26 and a few punctuation keys).
std::optional<std::uint8_t> controlCharacter(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<std::uint8_t>(key - SDLK_a + 1);
    }
    switch (key) {
        case SDLK_LEFTBRACKET:
            return 27;
        case SDLK_BACKSLASH:
            return 28;
        case SDLK_RIGHTBRACKET:
            return 29;
        case SDLK_6:
            return 30;
        case SDLK_MINUS:
            return 31;
        default:
            return std::nullopt;
    }
}

// Decodes one UTF-8 character at `i`, advancing `i`; nothing for a malformed sequence (whose
// first byte is then skipped).
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
        return lead;
    }
    int length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    std::size_t j = i;
    for (int k = 0; k < length; ++k, ++j) {
        if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = (value << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    i = j;
    return value;
}

}  // namespace

std::uint8_t pcScanCode(SDL_Scancode scancode) {
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        return static_cast<std::uint8_t>(2 + (scancode - SDL_SCANCODE_1));
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
        return static_cast<std::uint8_t>(59 + (scancode - SDL_SCANCODE_F1));
    }
    // The letters are in alphabetical order in SDL and in keyboard-row order on the PC.
    static constexpr std::uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                  36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                  31, 20, 22, 47, 17, 45, 21, 44};
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return kLetters[scancode - SDL_SCANCODE_A];
    }
    switch (scancode) {
        case SDL_SCANCODE_ESCAPE:
            return 1;
        case SDL_SCANCODE_MINUS:
            return 12;
        case SDL_SCANCODE_EQUALS:
            return 13;
        case SDL_SCANCODE_BACKSPACE:
            return 14;
        case SDL_SCANCODE_TAB:
            return 15;
        case SDL_SCANCODE_LEFTBRACKET:
            return 26;
        case SDL_SCANCODE_RIGHTBRACKET:
            return 27;
        case SDL_SCANCODE_RETURN:
            return 28;
        case SDL_SCANCODE_KP_ENTER:
            return 28;
        case SDL_SCANCODE_SEMICOLON:
            return 39;
        case SDL_SCANCODE_APOSTROPHE:
            return 40;
        case SDL_SCANCODE_GRAVE:
            return 41;
        case SDL_SCANCODE_BACKSLASH:
            return 43;
        case SDL_SCANCODE_NONUSHASH:
            return 43;
        case SDL_SCANCODE_COMMA:
            return 51;
        case SDL_SCANCODE_PERIOD:
            return 52;
        case SDL_SCANCODE_SLASH:
            return 53;
        case SDL_SCANCODE_KP_DIVIDE:
            return 53;
        case SDL_SCANCODE_KP_MULTIPLY:
            return 55;
        case SDL_SCANCODE_SPACE:
            return 57;
        case SDL_SCANCODE_KP_7:
            return 71;
        case SDL_SCANCODE_KP_8:
            return 72;
        case SDL_SCANCODE_KP_9:
            return 73;
        case SDL_SCANCODE_KP_MINUS:
            return 74;
        case SDL_SCANCODE_KP_4:
            return 75;
        case SDL_SCANCODE_KP_5:
            return 76;
        case SDL_SCANCODE_KP_6:
            return 77;
        case SDL_SCANCODE_KP_PLUS:
            return 78;
        case SDL_SCANCODE_KP_1:
            return 79;
        case SDL_SCANCODE_KP_2:
            return 80;
        case SDL_SCANCODE_KP_3:
            return 81;
        case SDL_SCANCODE_KP_0:
            return 82;
        case SDL_SCANCODE_KP_PERIOD:
            return 83;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return 86;
        case SDL_SCANCODE_F11:
            return 133;
        case SDL_SCANCODE_F12:
            return 134;
        default:
            return 0;
    }
}

std::uint8_t modifierBits(std::uint16_t sdlModifiers) {
    std::uint8_t bits = 0;
    if (sdlModifiers & KMOD_SHIFT) {
        bits |= ModShift;
    }
    if (sdlModifiers & KMOD_CTRL) {
        bits |= ModCtrl;
    }
    if (sdlModifiers & KMOD_ALT) {
        bits |= ModAlt;
    }
    return bits;
}

std::optional<KeyPress> translateKeyDown(SDL_Keycode key, SDL_Scancode scancode,
                                         std::uint16_t sdlModifiers) {
    const std::uint8_t mods = modifierBits(sdlModifiers);
    const bool ctrl = mods & ModCtrl;
    const bool alt = mods & ModAlt;
    const bool shift = mods & ModShift;

    if (key >= SDLK_F1 && key <= SDLK_F10) {
        return press(0, functionKeyScan(key - SDLK_F1, mods), mods);
    }
    if (key == SDLK_F11 || key == SDLK_F12) {
        return press(0, functionKeyScan(key == SDLK_F11 ? 10 : 11, mods), mods);
    }
    if (auto editing = editingKey(key, sdlModifiers & KMOD_NUM)) {
        const std::uint8_t code = alt && editing->alt ? editing->alt
                                  : ctrl              ? editing->ctrl
                                                      : editing->plain;
        return press(0, code, mods);
    }
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return alt ? press(0, 28, mods) : press(ctrl ? 10 : 13, 28, mods);
        case SDLK_BACKSPACE:
            return alt ? press(0, 14, mods) : press(ctrl ? 127 : 8, 14, mods);
        case SDLK_TAB:
            if (alt) {
                return press(0, 165, mods);
            }
            if (ctrl) {
                return press(0, 148, mods);
            }
            return shift ? press(0, 15, mods) : press(9, 15, mods);
        case SDLK_ESCAPE:
            return alt ? press(0, 1, mods) : press(27, 1, mods);
        default:
            break;
    }
    // Ctrl+Alt is how some keyboards type AltGr characters; those arrive as text.
    if (ctrl && !alt) {
        if (auto control = controlCharacter(key)) {
            return press(*control, pcScanCode(scancode), mods);
        }
    }
    return std::nullopt;
}

bool isDisplayToggle(SDL_Keycode key, std::uint16_t sdlModifiers) {
    return (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (sdlModifiers & KMOD_ALT) &&
           !(sdlModifiers & (KMOD_CTRL | KMOD_SHIFT));
}

void translateText(std::string_view utf8, std::uint8_t scanCode, std::uint8_t modifiers,
                   std::vector<KeyPress>& presses) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::optional<char32_t> character = decodeUtf8(utf8, i);
        if (!character || *character < 0x20 || *character == 0x7F) {
            continue;
        }
        if (const std::optional<std::uint8_t> code = unicodeToPc(*character)) {
            presses.push_back(press(*code, scanCode, modifiers));
            scanCode = 0;
        }
    }
}

}  // namespace talmiro
