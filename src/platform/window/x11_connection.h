// When the connection to the X server breaks (the server stops, a remote session drops, another
// client kills the window's connection), Xlib calls its I/O error handler and, by default, ends
// the process at once with status 1: a lesson in progress would be lost. The program installs
// its own handler instead. Xlib may not be used again once it ran, and it must not return.
#pragma once

namespace talmiro {

// Calls `lost` (which must not return) when the connection breaks. Process-wide, like Xlib's
// handler; a later call replaces the earlier one.
void onX11ConnectionLost(void (*lost)());

// Gives Xlib its earlier handler back.
void stopWatchingX11Connection();

}  // namespace talmiro
