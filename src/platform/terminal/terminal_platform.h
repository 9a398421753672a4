// The ncurses terminal backend.
#pragma once

#include <memory>
#include <string>

#include "console/platform.h"
#include "platform/signal_pipe.h"

namespace talmiro {

// True when standard input and output are a terminal.
bool terminalDisplayAvailable();

// Takes over the terminal, which ends the run when `signals` catches a quit signal and redraws
// when it catches a resize; returns null and sets `error` when that fails.
std::unique_ptr<Platform> makeTerminalPlatform(SignalPipe& signals, std::string& error);

}  // namespace talmiro
