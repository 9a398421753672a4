// How the page's keyboard events become PC key presses.
//
// The page hands over each key-down as the browser reports it: `key`, the character the key
// types in the current layout or the key's name ("Enter", "F10", "ArrowLeft", "Dead"), and
// `code`, the key's position on the keyboard ("KeyA", "Numpad7"). Characters come from `key`,
// so every layout and dead key works; the PC scan code comes from `code`.
//
// Plain C++ over strings: nothing here needs a browser, so it is tested natively.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/platform.h"

namespace talmiro {

// The PC scan code of a key position (0 for keys the PC keyboard lacks).
std::uint8_t pcScanCodeOfDomCode(std::string_view code);

// Appends the presses of one key-down event (none for a lone Shift, a dead key, a character the
// PC character set lacks).
void translateDomKey(std::string_view key, std::string_view code, std::uint8_t modifiers,
                     std::vector<KeyPress>& presses);

}  // namespace talmiro
