// The size the display server says a window has. SDL keeps its own idea of it, and that idea
// goes wrong where a window manager refuses a size (a kiosk's manager keeps every window as
// large as the screen) and tells so in a way SDL does not take as a change.
#pragma once

#include <SDL.h>

#include <optional>

namespace talmiro {

struct WindowSize {
    int width = 0;
    int height = 0;
};

// The window's real size in pixels where the display server can be asked (X11); no value
// elsewhere, where SDL's own size is right.
std::optional<WindowSize> realWindowSize(SDL_Window* window);

}  // namespace talmiro
