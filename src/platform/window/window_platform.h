// The SDL2 window backend.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "console/platform.h"
#include "platform/signal_pipe.h"

namespace talmiro {

struct WindowOptions {
    bool windowed = false;  // a resizable window instead of the whole screen
    int monitor = 1;        // counted from 1, as the desktop numbers its monitors
    std::string title = kProgramTitle;
    // Runs on the program thread when the connection to the display breaks or another client
    // destroys the window, before the window says so on standard error and ends the process
    // with exit_status::kDisplayLost. Nothing can be shown any more: the platform's calls do
    // nothing from here on. It may end the process itself (with another status).
    std::function<void()> displayLost;
};

// True when a graphical display can be opened.
bool windowDisplayAvailable();

// Opens the window, which ends the run when `signals` catches a quit signal; returns null and
// sets `error` when that fails.
std::unique_ptr<Platform> makeWindowPlatform(const WindowOptions& options, SignalPipe& signals,
                                             std::string& error);

// The program reaches the window backend through a module it loads only when it shows a window,
// so that a program in a terminal never loads SDL's libraries. The module's one exported
// function, named by kWindowModuleEntry, returns this.
struct WindowModuleEntry {
    const char* build;  // the build the module belongs to; a module of another is not used
    bool (*displayAvailable)();
    std::unique_ptr<Platform> (*makePlatform)(const WindowOptions& options, SignalPipe& signals,
                                              std::string& error);
};
inline constexpr const char* kWindowModuleEntry = "talmiro_window_module";
inline constexpr const char* kWindowModuleFile = "talmiro-window.so";

}  // namespace talmiro
