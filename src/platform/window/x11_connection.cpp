#include "platform/window/x11_connection.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>

#include "console/exit_status.h"

namespace talmiro {

namespace {

void (*gLost)() = nullptr;
Window gWindow = 0;
XIOErrorHandler gPreviousIo = nullptr;
XErrorHandler gPreviousError = nullptr;
bool gWatching = false;
bool gWindowGoing = false;

int onIoError(Display* display) {
    if (gLost) {
        gLost();
    }
    if (gPreviousIo) {
        return gPreviousIo(display);  // Xlib's, which ends the process
    }
    std::_Exit(exit_status::kDisplayLost);  // the handler must not return; `lost` ends the process
                                            // before this
}

int onError(Display* display, XErrorEvent* error) {
    // A destroyed window is named in the error (BadWindow, BadDrawable, an extension's own
    // code): whatever the request was, the window can show nothing any more.
    if (gLost && gWindow != 0 && error->resourceid == gWindow) {
        if (gWindowGoing) {
            return 0;
        }
        gLost();
        std::_Exit(exit_status::kDisplayLost);
    }
    return gPreviousError ? gPreviousError(display, error) : 0;
}

}  // namespace

void takeX11ErrorsOver() {
    if (!gWatching) {
        gPreviousIo = XSetIOErrorHandler(onIoError);
        gPreviousError = XSetErrorHandler(onError);
        gWatching = true;
    }
}

void onX11ConnectionLost(SDL_Window* window, void (*lost)()) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    takeX11ErrorsOver();
    gLost = lost;
    gWindow = info.info.x11.window;
    gWindowGoing = false;
}

void windowGoingAway() {
    gWindowGoing = true;
}

void stopWatchingX11Connection() {
    if (gWatching) {
        XSetIOErrorHandler(gPreviousIo);
        XSetErrorHandler(gPreviousError);
        gWatching = false;
    }
    gLost = nullptr;
    gWindow = 0;
    gWindowGoing = false;
}

bool watchedX11WindowDestroyed(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11 || gWindow == 0) {
        return false;
    }
    const XEvent& x = event.syswm.msg->msg.x11.event;
    return x.type == DestroyNotify && x.xdestroywindow.window == gWindow;
}

}  // namespace talmiro
