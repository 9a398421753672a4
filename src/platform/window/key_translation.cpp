/*
 * Turns SDL key and text events into PC key presses by way of two tables, one from positions to
 * keys with a PcKey of their own, one from positions to US legends. A key-down event is judged by
 * what the key means on the active layout, while the scan code it reports comes from the key's
 * physical position. Whatever translateKeyDown leaves out is expected as text, which translateText
 * turns into one press per usable character. Nothing is remembered between calls, so the caller
 * has to carry the scan code of a key-down over to the text that follows it.
 */
#include "platform/window/key_translation.h"

#include "console/pc_charset.h"
#include "console/pc_keyboard.h"
#include "console/utf8.h"

namespace talmiro {

namespace {

// The key of the PC keyboard at a position that types no printable character.
std::optional<PcKey> namedKey(SDL_Scancode scancode) {
    // SDL numbers F1 to F12 consecutively, so the distance from F1 is the index handed to
    // functionKey: F1 gives 0 and F12 gives 11. F13 and up have numbers elsewhere and end in the
    // default case.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        return functionKey(scancode - SDL_SCANCODE_F1);
    }
    switch (scancode) {
        case SDL_SCANCODE_ESCAPE:
            return PcKey::Esc;
        case SDL_SCANCODE_BACKSPACE:
            return PcKey::Backspace;
        case SDL_SCANCODE_TAB:
            return PcKey::Tab;
        case SDL_SCANCODE_RETURN:
            return PcKey::Enter;
        case SDL_SCANCODE_KP_ENTER:
            return PcKey::KeypadEnter;
        case SDL_SCANCODE_HOME:
            return PcKey::Home;
        case SDL_SCANCODE_UP:
            return PcKey::Up;
        case SDL_SCANCODE_PAGEUP:
            return PcKey::PageUp;
        case SDL_SCANCODE_LEFT:
            return PcKey::Left;
        case SDL_SCANCODE_RIGHT:
            return PcKey::Right;
        case SDL_SCANCODE_END:
            return PcKey::End;
        case SDL_SCANCODE_DOWN:
            return PcKey::Down;
        case SDL_SCANCODE_PAGEDOWN:
            return PcKey::PageDown;
        case SDL_SCANCODE_INSERT:
            return PcKey::Insert;
        case SDL_SCANCODE_DELETE:
            return PcKey::Delete;
        // The keypad digits are listed under their cursor meanings whatever Num Lock says, since
        // this table sees no modifiers. pcScanCode wants the same answer in both states, and
        // pressedWithoutText sorts out the Num Lock case itself.
        case SDL_SCANCODE_KP_7:
            return PcKey::KeypadHome;
        case SDL_SCANCODE_KP_8:
            return PcKey::KeypadUp;
        case SDL_SCANCODE_KP_9:
            return PcKey::KeypadPageUp;
        case SDL_SCANCODE_KP_4:
            return PcKey::KeypadLeft;
        case SDL_SCANCODE_KP_5:
            return PcKey::KeypadCentre;
        case SDL_SCANCODE_KP_6:
            return PcKey::KeypadRight;
        case SDL_SCANCODE_KP_1:
            return PcKey::KeypadEnd;
        case SDL_SCANCODE_KP_2:
            return PcKey::KeypadDown;
        case SDL_SCANCODE_KP_3:
            return PcKey::KeypadPageDown;
        case SDL_SCANCODE_KP_0:
            return PcKey::KeypadInsert;
        case SDL_SCANCODE_KP_PERIOD:
            return PcKey::KeypadDelete;
        // These four and the extra backslash do type characters, but they are listed so that
        // pcScanCode finds them: usLegend has no entry for them and would give 0.
        // pressedWithoutText takes them out again.
        case SDL_SCANCODE_KP_MINUS:
            return PcKey::KeypadMinus;
        case SDL_SCANCODE_KP_PLUS:
            return PcKey::KeypadPlus;
        case SDL_SCANCODE_KP_MULTIPLY:
            return PcKey::KeypadMultiply;
        case SDL_SCANCODE_KP_DIVIDE:
            return PcKey::KeypadDivide;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return PcKey::ExtraBackslash;
        default:
            return std::nullopt;
    }
}

// The US legend of the character key at a position (0 for other positions).
char32_t usLegend(SDL_Scancode scancode) {
    // SDL's letter scancodes run in alphabetical order, not in keyboard order, so the offset gives
    // the letter: SDL_SCANCODE_C is 2 past A and yields 'c'. Shift plays no part; the legend is
    // always the lower-case one.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return U'a' + (scancode - SDL_SCANCODE_A);
    }
    // In SDL's numbering 0 follows 9 instead of preceding 1, so it cannot join this range and has
    // its own case below.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        return U'1' + (scancode - SDL_SCANCODE_1);
    }
    switch (scancode) {
        case SDL_SCANCODE_0:
            return U'0';
        case SDL_SCANCODE_MINUS:
            return U'-';
        case SDL_SCANCODE_EQUALS:
            return U'=';
        case SDL_SCANCODE_LEFTBRACKET:
            return U'[';
        case SDL_SCANCODE_RIGHTBRACKET:
            return U']';
        case SDL_SCANCODE_SEMICOLON:
            return U';';
        case SDL_SCANCODE_APOSTROPHE:
            return U'\'';
        case SDL_SCANCODE_GRAVE:
            return U'`';
        // SDL has two scancodes for this key, depending on the kind of keyboard. Sharing one
        // legend gives both the same PC scan code.
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH:
            return U'\\';
        case SDL_SCANCODE_COMMA:
            return U',';
        case SDL_SCANCODE_PERIOD:
            return U'.';
        case SDL_SCANCODE_SLASH:
            return U'/';
        case SDL_SCANCODE_SPACE:
            return U' ';
        default:
            return 0;
    }
}

// The position of the key that means `key` on the keyboard's layout. SDL gives the keys that
// type no character the key code of their position; Esc, Backspace, Tab, Enter and Delete have
// ASCII key codes.
SDL_Scancode meaningPosition(SDL_Keycode key) {
    // Such a key code is the scancode with one extra bit set, so clearing the bit gives the
    // position back: SDLK_F1 becomes SDL_SCANCODE_F1.
    if (key & SDLK_SCANCODE_MASK) {
        return static_cast<SDL_Scancode>(key & ~SDLK_SCANCODE_MASK);
    }
    switch (key) {
        case SDLK_ESCAPE:
            return SDL_SCANCODE_ESCAPE;
        case SDLK_BACKSPACE:
            return SDL_SCANCODE_BACKSPACE;
        case SDLK_TAB:
            return SDL_SCANCODE_TAB;
        case SDLK_RETURN:
            return SDL_SCANCODE_RETURN;
        case SDLK_DELETE:
            return SDL_SCANCODE_DELETE;
        default:
            // namedKey has no entry for the unknown position, so character keys come out of
            // pressedWithoutText with no value.
            return SDL_SCANCODE_UNKNOWN;
    }
}

// The keys that type no character, as the key-down event delivers them: with Num Lock on the
// keypad types digits, which arrive as text; the keypad's other keys type their characters.
std::optional<PcKey> pressedWithoutText(SDL_Keycode key, bool numLock) {
    // The lookup starts from the key code, not from the physical position, so a remapped key acts
    // as its new meaning: a Caps Lock key that the layout turns into Escape gives Esc.
    const std::optional<PcKey> named = namedKey(meaningPosition(key));
    if (!named) {
        return std::nullopt;
    }
    switch (*named) {
        case PcKey::KeypadMinus:
        case PcKey::KeypadPlus:
        case PcKey::KeypadMultiply:
        case PcKey::KeypadDivide:
        case PcKey::ExtraBackslash:
            return std::nullopt;
        case PcKey::KeypadHome:
        case PcKey::KeypadUp:
        case PcKey::KeypadPageUp:
        case PcKey::KeypadLeft:
        case PcKey::KeypadCentre:
        case PcKey::KeypadRight:
        case PcKey::KeypadEnd:
        case PcKey::KeypadDown:
        case PcKey::KeypadPageDown:
        case PcKey::KeypadInsert:
        case PcKey::KeypadDelete:
            if (numLock) {
                return std::nullopt;
            }
            break;
        // The keypad's Enter lands here as well, so it is delivered with Num Lock on or off.
        default:
            break;
    }
    return named;
}

}  // namespace

// Depends on the position alone, so the active layout does not change the result. Named keys are
// tried first; other positions go by their US legend, with 0 passed on for a position that is in
// neither table.
std::uint8_t pcScanCode(SDL_Scancode scancode) {
    if (const std::optional<PcKey> named = namedKey(scancode)) {
        // The argument is a PcKey, which selects the overload for that type rather than calling
        // this function again.
        return talmiro::pcScanCode(*named);
    }
    return pcScanCodeOfLegend(usLegend(scancode));
}

// SDL's shift, ctrl and alt masks each cover the left and the right key, so either one sets the
// bit. Caps Lock and Num Lock set none.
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

// Named keys are tried first, then Ctrl with an ASCII key. In the Ctrl case the character follows
// the layout and the scan code follows the position: on a German keyboard Ctrl+Z passes 'z' to
// pcControlCode but reports the scan code of the US Y position.
std::optional<KeyPress> translateKeyDown(SDL_Keycode key, SDL_Scancode scancode,
                                         std::uint16_t sdlModifiers) {
    const std::uint8_t mods = modifierBits(sdlModifiers);
    const bool ctrl = mods & ModCtrl;
    const bool alt = mods & ModAlt;
    // This has to come before the Ctrl test: Backspace, Tab, Enter and Esc have key codes below
    // 0x80 too, and with Ctrl held they would otherwise be looked up as control characters.
    if (auto named = pressedWithoutText(key, sdlModifiers & KMOD_NUM)) {
        return pcKeyPress(*named, mods);
    }
    // Ctrl+Alt is how some keyboards type AltGr characters; those arrive as text.
    if (ctrl && !alt) {
        // Letters and punctuation have their ASCII character as key code.
        const char32_t legend = key > 0 && key < 0x80 ? static_cast<char32_t>(key) : 0;
        if (auto control = pcControlCode(legend)) {
            return KeyPress{*control, pcScanCode(scancode), mods};
        }
    }
    return std::nullopt;
}

// Either Enter key with either Alt key counts, and the lock keys are ignored, but Ctrl or Shift
// held as well rules it out. translateKeyDown does not exclude this combination, so the caller
// must ask here first to keep it from the program.
bool isDisplayToggle(SDL_Keycode key, std::uint16_t sdlModifiers) {
    return (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (sdlModifiers & KMOD_ALT) &&
           !(sdlModifiers & (KMOD_CTRL | KMOD_SHIFT));
}

// Appends to `presses` without clearing it, so presses already waiting there stay in front.
void translateText(std::string_view utf8, std::uint8_t scanCode, std::uint8_t modifiers,
                   std::vector<KeyPress>& presses) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const Utf8Step step = decodeUtf8(utf8.substr(i));
        if (step.status != Utf8Step::Status::Character) {
            // Moving on by a single byte lets decoding pick up again at the next good character:
            // the bytes FF 41 lose the FF and still give 'A'.
            ++i;  // a malformed byte, or a character cut short at the end
            continue;
        }
        // The position moves on before the filters below, so a character that is dropped cannot
        // stall the loop.
        i += step.length;
        if (step.character < 0x20 || step.character == 0x7F) {
            continue;
        }
        if (const std::optional<std::uint8_t> code = unicodeToPc(step.character)) {
            presses.push_back(KeyPress{*code, scanCode, modifiers});
            // Cleared only once a press has been added. If the first character has no PC code, the
            // second still gets the scan code; later ones get 0, as one key was struck and not
            // several.
            scanCode = 0;
        }
    }
}

}  // namespace talmiro
