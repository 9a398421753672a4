// The terminal's keys and capabilities, from its terminfo description: the sequences its keys
// without a character send, and the line characters of a terminal whose locale is not UTF-8.
#pragma once

#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace talmiro {

// The key sequences of the terminal ncurses has set up (newterm or setupterm).
std::vector<KeySequence> describedKeys();

// The same for a terminal type, looked up without taking any terminal over; empty when the type
// is not known.
std::vector<KeySequence> keysOfTerminalType(const std::string& type);

// The terminal's own line character (an ncurses chtype) for a box-drawing character, or 0.
// Valid once ncurses has taken a terminal over.
unsigned long alternateLine(char32_t box);

}  // namespace talmiro
