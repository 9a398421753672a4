// How the plane reaches the window.
//
// By default it is scaled in our own code into the window's surface, which SDL hands to the
// display server as plain memory: no graphics library is loaded, nothing runs between two
// drawings, and a change of a few rows costs those rows. Where a user asks for it, SDL's renderer
// draws the picture instead (on the graphics card where there is one).
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/window/picture_scaling.h"

namespace talmiro {

class WindowPicture {
public:
    virtual ~WindowPicture() = default;
    // Brings the window up to date with `plane`, whose rows `changed` differ from what the window
    // shows. `whole`: the window's content was lost (exposed, resized), so all of it is drawn.
    virtual void show(const ShownPlane& plane, RowSpan changed, bool whole) = 0;
    // The renderer's textures were lost with its device.
    virtual void deviceReset() {}
};

// Draws on the window's surface; null when the window has none (then the renderer is used).
std::unique_ptr<WindowPicture> makeSurfacePicture(SDL_Window* window);

// Draws through SDL's renderer, accelerated where it can be; null and `error` set when no
// renderer works.
std::unique_ptr<WindowPicture> makeRendererPicture(SDL_Window* window, std::string& error);

}  // namespace talmiro
