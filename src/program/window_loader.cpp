#include "program/window_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace talmiro {

namespace {

// The folder of the running program, from the kernel rather than argv[0].
std::string programFolder() {
    std::vector<char> path(PATH_MAX + 1);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) {
        return {};
    }
    std::string folder(path.data(), static_cast<std::size_t>(length));
    const std::size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string{} : folder.substr(0, slash);
}

bool envSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool graphicalDisplayNamed() {
    return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY");
}

bool WindowModule::load(std::string& error) {
    if (entry_ != nullptr) {
        return true;
    }
    const std::string folder = programFolder();
    if (folder.empty()) {
        error = "talmiro: cannot find the window display: the program's own folder is unknown";
        return false;
    }
    // In the build the module lies beside the program; installed, in the program's library
    // folder (given relative to the program's, so that the installed tree can move).
    const std::string candidates[] = {
        folder + "/" + kWindowModuleFile,
        folder + "/" + TALMIRO_MODULE_FOLDER + "/" + kWindowModuleFile,
    };
    std::string reasons;
    for (const std::string& path : candidates) {
        if (access(path.c_str(), F_OK) != 0) {
            continue;
        }
        // Lazily bound, as a program linked with SDL would be: binding all of SDL's libraries
        // at once costs milliseconds before the first frame.
        void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr) {
            reasons = dlerror();
            continue;
        }
        using EntryFunction = const WindowModuleEntry* (*)();
        auto function = reinterpret_cast<EntryFunction>(dlsym(handle, kWindowModuleEntry));
        const WindowModuleEntry* entry = function ? function() : nullptr;
        if (entry == nullptr || std::strcmp(entry->build, TALMIRO_BUILD) != 0) {
            reasons = path + " belongs to another build of talmiro";
            dlclose(handle);
            continue;
        }
        entry_ = entry;
        return true;
    }
    error = "talmiro: cannot load the window display: " +
            (reasons.empty() ? candidates[1] + " is missing" : reasons);
    return false;
}

}  // namespace talmiro
