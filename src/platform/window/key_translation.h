// How the window's keyboard events become PC key presses.
//
// A press reaches the program exactly once: characters come from text input (so every keyboard
// layout and input method works), and the key-down event supplies only what text input never
// carries: Enter, Backspace, Tab, Esc, Ctrl with a letter, and the keys without a character
// (function keys, cursor keys), which the PC reports as character code 0 and a scan code.
//
// Pure functions over SDL's key codes and modifier bits; nothing here touches the display.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "console/platform.h"

namespace talmiro {

// The PC scan code of a key's position on the keyboard (0 for keys the PC keyboard lacks).
std::uint8_t pcScanCode(SDL_Scancode scancode);

// The KeyPress modifier bits of SDL's modifier state.
std::uint8_t modifierBits(std::uint16_t sdlModifiers);

// The press a key-down event delivers by itself, or nothing when the key's press comes as text
// (or the key gives no press at all, such as Shift or Caps Lock).
std::optional<KeyPress> translateKeyDown(SDL_Keycode key, SDL_Scancode scancode,
                                         std::uint16_t sdlModifiers);

// Alt+Enter switches between the whole screen and a window; the program never sees it.
bool isDisplayToggle(SDL_Keycode key, std::uint16_t sdlModifiers);

// The presses of a text-input event (UTF-8): one per character the PC character set has, the
// others and malformed bytes dropped. Control characters are dropped too, since their keys
// deliver them. The first press gets `scanCode`, the key that produced the text.
void translateText(std::string_view utf8, std::uint8_t scanCode, std::uint8_t modifiers,
                   std::vector<KeyPress>& presses);

}  // namespace talmiro
