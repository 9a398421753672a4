#include "platform/window/window_mode.h"

#include <algorithm>

#include "platform/window/real_window_size.h"

namespace talmiro {

std::vector<PictureRect> monitorAreas() {
    std::vector<PictureRect> monitors;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0) {
            monitors.push_back(PictureRect{bounds.x, bounds.y, bounds.w, bounds.h});
        }
    }
    return monitors;
}

void WindowMode::toggle(SDL_Window* window) {
    const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN;
    if (full) {
        SDL_SetWindowFullscreen(window, 0);
        // Not every window manager (nor the lack of one) gives the window its place back.
        SDL_SetWindowSize(window, windowed_.width, windowed_.height);
        SDL_SetWindowPosition(window, windowed_.x, windowed_.y);
        // SDL has waited for the window manager's answer; one that refused is seen here.
        adoptRealSize(window);
    } else {
        SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window, &windowed_.width, &windowed_.height);
        // The monitor the window is on now: without a window manager the window must cover it
        // itself.
        const int monitor = std::max(0, SDL_GetWindowDisplayIndex(window)) + 1;
        if (const auto area = windowArea(monitorAreas(), monitor, true)) {
            SDL_SetWindowPosition(window, area->x, area->y);
            SDL_SetWindowSize(window, area->width, area->height);
        }
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
}

bool WindowMode::adoptRealSize(SDL_Window* window) {
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) {
        return false;
    }
    const std::optional<WindowSize> real = realWindowSize(window);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (real && (real->width != width || real->height != height)) {
        // Asking for the size the window already has makes SDL take it as its own, and lay the
        // picture out for it.
        SDL_SetWindowSize(window, real->width, real->height);
        return true;
    }
    return false;
}

}  // namespace talmiro
