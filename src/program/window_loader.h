// Loads the modules the program keeps out of its start: the window backend's, when it shows a
// window (see WindowModuleEntry), and the class server's, for "talmiro serve".
#pragma once

#include <memory>
#include <string>

#include "console/platform.h"
#include "platform/window/window_platform.h"

namespace talmiro {

// The entry of the module `file`, whose function `entryName` returns a struct that begins with
// its build string; null and `error` set (naming `what`) when it cannot be loaded.
const void* loadModule(const char* file, const char* entryName, const char* what,
                       std::string& error);

class WindowModule {
public:
    // Finds and loads the module beside the program, or where it is installed; false and
    // `error` set when it cannot be loaded.
    bool load(std::string& error);
    bool displayAvailable() const { return entry_->displayAvailable(); }
    std::unique_ptr<Platform> makePlatform(const WindowOptions& options, SignalPipe& signals,
                                           std::string& error) const {
        return entry_->makePlatform(options, signals, error);
    }

private:
    // Never unloaded: the platform's code lives in it until the process ends.
    const WindowModuleEntry* entry_ = nullptr;
};

}  // namespace talmiro
