// Whether the environment names a graphical display: asked before the window's library is
// loaded at all, and again by the window before it connects.
#pragma once

#include <cstdlib>

namespace talmiro {

// True when the variable is set and not empty.
inline bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// DISPLAY (X11) or WAYLAND_DISPLAY.
inline bool graphicalDisplayNamed() {
    return environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY");
}

}  // namespace talmiro
