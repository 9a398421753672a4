#include "platform/web/web_keys.h"

#include <array>
#include <optional>
#include <utility>

#include "console/pc_charset.h"
#include "console/pc_keyboard.h"
#include "console/utf8.h"

namespace talmiro {

namespace {

using Named = std::pair<std::string_view, PcKey>;

// Key positions that type no printable character on the PC, by the browser's position names.
constexpr std::array<Named, 38> kPositions{{
    {"Escape", PcKey::Esc},
    {"Backspace", PcKey::Backspace},
    {"Tab", PcKey::Tab},
    {"Enter", PcKey::Enter},
    {"NumpadEnter", PcKey::KeypadEnter},
    {"F1", PcKey::F1},
    {"F2", PcKey::F2},
    {"F3", PcKey::F3},
    {"F4", PcKey::F4},
    {"F5", PcKey::F5},
    {"F6", PcKey::F6},
    {"F7", PcKey::F7},
    {"F8", PcKey::F8},
    {"F9", PcKey::F9},
    {"F10", PcKey::F10},
    {"F11", PcKey::F11},
    {"F12", PcKey::F12},
    {"Home", PcKey::Home},
    {"ArrowUp", PcKey::Up},
    {"PageUp", PcKey::PageUp},
    {"ArrowLeft", PcKey::Left},
    {"ArrowRight", PcKey::Right},
    {"End", PcKey::End},
    {"ArrowDown", PcKey::Down},
    {"PageDown", PcKey::PageDown},
    {"Insert", PcKey::Insert},
    {"Delete", PcKey::Delete},
    {"Numpad7", PcKey::KeypadHome},
    {"Numpad8", PcKey::KeypadUp},
    {"Numpad9", PcKey::KeypadPageUp},
    {"Numpad4", PcKey::KeypadLeft},
    {"Numpad5", PcKey::KeypadCentre},
    {"Numpad6", PcKey::KeypadRight},
    {"Numpad1", PcKey::KeypadEnd},
    {"Numpad2", PcKey::KeypadDown},
    {"Numpad3", PcKey::KeypadPageDown},
    {"Numpad0", PcKey::KeypadInsert},
    {"NumpadDecimal", PcKey::KeypadDelete},
}};

// Keys that type no printable character, by the name the browser gives their meaning where it
// is not also their position's name (every other such name is: Escape, Enter, F1, Home, ...).
// The cursor block's names are also those of the keypad's digits with Num Lock off.
constexpr std::array<Named, 3> kOtherKeyNames{{
    {"Clear", PcKey::KeypadCentre},
    // Older browsers' names.
    {"Esc", PcKey::Esc},
    {"Del", PcKey::Delete},
}};

constexpr std::array<Named, 5> kMorePositions{{
    {"NumpadSubtract", PcKey::KeypadMinus},
    {"NumpadAdd", PcKey::KeypadPlus},
    {"NumpadMultiply", PcKey::KeypadMultiply},
    {"NumpadDivide", PcKey::KeypadDivide},
    {"IntlBackslash", PcKey::ExtraBackslash},
}};

// The character keys' positions by their unshifted US legend.
constexpr std::array<std::pair<std::string_view, char32_t>, 13> kLegends{{
    {"Minus", U'-'},
    {"Equal", U'='},
    {"BracketLeft", U'['},
    {"BracketRight", U']'},
    {"Semicolon", U';'},
    {"Quote", U'\''},
    {"Backquote", U'`'},
    {"Backslash", U'\\'},
    {"IntlHash", U'\\'},
    {"Comma", U','},
    {"Period", U'.'},
    {"Slash", U'/'},
    {"Space", U' '},
}};

template <std::size_t N>
std::optional<PcKey> lookUp(const std::array<Named, N>& table, std::string_view name) {
    for (const auto& [entry, key] : table) {
        if (entry == name) {
            return key;
        }
    }
    return std::nullopt;
}

std::optional<PcKey> positionKey(std::string_view code) {
    if (auto key = lookUp(kPositions, code)) {
        return key;
    }
    return lookUp(kMorePositions, code);
}

// The US legend of a character key's position, 0 for other positions.
char32_t usLegend(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
        return U'a' + (code[3] - 'A');
    }
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') {
        return static_cast<char32_t>(code[5]);
    }
    for (const auto& [entry, legend] : kLegends) {
        if (entry == code) {
            return legend;
        }
    }
    return 0;
}

// The key a named key-down means. A name from the cursor block pressed on the keypad is the
// keypad's key, which the PC reports apart.
std::optional<PcKey> namedKey(std::string_view key, std::string_view code) {
    // No key's meaning is named like a keypad position ("Numpad7"), so the positions' table
    // serves for the names too.
    std::optional<PcKey> named = lookUp(kPositions, key);
    if (!named) {
        named = lookUp(kOtherKeyNames, key);
    }
    if (!named) {
        return std::nullopt;
    }
    if (*named == PcKey::Enter && code == "NumpadEnter") {
        return PcKey::KeypadEnter;
    }
    if (code.substr(0, 6) == "Numpad") {
        if (const std::optional<PcKey> keypad = positionKey(code)) {
            return keypad;
        }
    }
    return named;
}

// The one character of `key`, when the key types a character.
std::optional<char32_t> typedCharacter(std::string_view key) {
    if (key.empty()) {
        return std::nullopt;
    }
    const Utf8Step step = decodeUtf8(key);
    if (step.status != Utf8Step::Status::Character || step.length != key.size()) {
        return std::nullopt;
    }
    return step.character;
}

}  // namespace

std::uint8_t pcScanCodeOfDomCode(std::string_view code) {
    if (const std::optional<PcKey> key = positionKey(code)) {
        return pcScanCode(*key);
    }
    return pcScanCodeOfLegend(usLegend(code));
}

void translateDomKey(std::string_view key, std::string_view code, std::uint8_t modifiers,
                     std::vector<KeyPress>& presses) {
    if (const std::optional<PcKey> named = namedKey(key, code)) {
        presses.push_back(pcKeyPress(*named, modifiers));
        return;
    }
    const std::optional<char32_t> character = typedCharacter(key);
    if (!character) {
        return;  // a modifier alone, a dead key, a key the browser cannot name
    }
    const std::uint8_t scanCode = pcScanCodeOfDomCode(code);
    // Ctrl with a letter types a control character; Ctrl with Alt is how some systems report
    // AltGr, whose character the browser has already worked out.
    if ((modifiers & ModCtrl) && !(modifiers & ModAlt)) {
        if (const std::optional<std::uint8_t> control = pcControlCode(usLegend(code))) {
            presses.push_back(KeyPress{*control, scanCode, modifiers});
        }
        return;
    }
    if (*character < 0x20 || *character == 0x7F) {
        return;
    }
    if (const std::optional<std::uint8_t> pc = unicodeToPc(*character)) {
        presses.push_back(KeyPress{*pc, scanCode, modifiers});
    }
}

}  // namespace talmiro
