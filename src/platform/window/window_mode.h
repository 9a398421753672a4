// The window's mode: full screen on a monitor, or a window, and the switch between them
// (Alt+Enter). Without a window manager nobody places or sizes the window, so it covers its
// monitor itself when it goes full screen, and takes its earlier place back when it leaves.
#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

#include "platform/window/picture_layout.h"

namespace talmiro {

// The monitors' rectangles on the desktop, in its order.
std::vector<PictureRect> monitorAreas();

class WindowMode {
public:
    // `windowed`: where the window goes when it leaves full screen.
    explicit WindowMode(PictureRect windowed = {0, 0, kWindowedWidth, kWindowedHeight})
        : windowed_(windowed) {}

    // Full screen to a window or back. The picture must be laid out and drawn whole after it.
    void toggle(SDL_Window* window);
    // A window manager may have given the window another size than SDL believes (or refused
    // one): SDL is told the real one. True when it differed, and the picture must be laid out
    // and drawn whole.
    bool adoptRealSize(SDL_Window* window);
    PictureRect windowed() const { return windowed_; }

private:
    PictureRect windowed_;
};

}  // namespace talmiro
