// The ncurses terminal backend.
#pragma once

#include <memory>
#include <string>

#include "console/platform.h"

namespace talmiro {

// True when standard input and output are a terminal.
bool terminalDisplayAvailable();

// Takes over the terminal; returns null and sets `error` when that fails.
std::unique_ptr<Platform> makeTerminalPlatform(std::string& error);

}  // namespace talmiro
