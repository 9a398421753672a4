/*
 * Reports that no graphical display exists and refuses each window request, setting `error` before
 * returning null.
 */
#include "platform/window/window_platform.h"

namespace talmiro {
bool windowDisplayAvailable() { return false; }
std::unique_ptr<Platform> makeWindowPlatform(const WindowOptions&, std::string& error) {
    error = "talmiro: the window display is not built yet";
    return nullptr;
}
}  // namespace talmiro
