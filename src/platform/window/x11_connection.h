// When the connection to the X server breaks (the server stops, a remote session drops, another
// client kills the window's connection), Xlib calls its I/O error handler and, by default, ends
// the process at once with status 1: a lesson in progress would be lost. The same happens when
// another client destroys the window itself (a window manager or a desktop tool may) and the
// connection stays: the next request about the window fails, and Xlib's error handler ends the
// process. The program installs handlers of its own instead. Xlib may not be used again once
// one of them ran, and they must not return.
#pragma once

// Xlib's names (KeyPress, Window, ...) stay out of this header: they are macros and types
// that clash with the program's own.
#include <SDL.h>

namespace talmiro {

// Puts the program's handlers in place of Xlib's, passing every error on to Xlib's until a
// window is watched. Called before SDL starts its video: SDL keeps the handler it finds then
// and goes back to it while it shuts down, before it closes its connections, so only a handler
// in place before SDL's own sees the errors that closing brings.
void takeX11ErrorsOver();

// Calls `lost` (which must not return) when the connection breaks or when the server answers a
// request about `window` with an error. Errors about anything else go to the handler that was
// there before (SDL's, then Xlib's). Process-wide, like Xlib's handlers; a later call replaces
// the earlier one. Does nothing when `window` is not on X11.
void onX11ConnectionLost(SDL_Window* window, void (*lost)());

// The window is about to be destroyed. A request about it may still be on its way: SDL wakes
// its wait for events with a message to the window over a connection of its own, and the server
// may take that message after the window has gone on the other one; the error comes back when
// SDL closes that connection. From now on errors about the window are ignored (a lost
// connection still calls `lost`), so this is called before SDL destroys the window, and
// stopWatchingX11Connection only once SDL has closed its connections: Xlib's own handler would
// end the process with status 1 (see takeX11ErrorsOver).
void windowGoingAway();

// Gives Xlib its earlier handlers back.
void stopWatchingX11Connection();

// True when `event` is an SDL_SYSWMEVENT telling that the watched window was destroyed.
bool watchedX11WindowDestroyed(const SDL_Event& event);

}  // namespace talmiro
