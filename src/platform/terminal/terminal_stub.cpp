/*
 * Reports no terminal display, and answers a request for one with an error.
 */
#include "platform/terminal/terminal_platform.h"

namespace talmiro {
bool terminalDisplayAvailable() { return false; }
std::unique_ptr<Platform> makeTerminalPlatform(std::string& error) {
    error = "talmiro: the terminal display is not built yet";
    return nullptr;
}
}  // namespace talmiro
