#include "platform/window/x11_connection.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace talmiro {

namespace {

void (*gLost)() = nullptr;
XIOErrorHandler gPrevious = nullptr;
bool gWatching = false;

int onIoError(Display*) {
    if (gLost) {
        gLost();
    }
    std::_Exit(1);  // the handler must not return; `lost` ends the process before this
}

}  // namespace

void onX11ConnectionLost(void (*lost)()) {
    gLost = lost;
    if (!gWatching) {
        gPrevious = XSetIOErrorHandler(onIoError);
        gWatching = true;
    }
}

void stopWatchingX11Connection() {
    if (gWatching) {
        XSetIOErrorHandler(gPrevious);
        gWatching = false;
    }
    gLost = nullptr;
}

}  // namespace talmiro
