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

}  // namespace

// The entry of a module beside the program (in the build) or in the program's library folder
// (installed; given relative to the program's folder, so that the installed tree can move).
// Each entry begins with the build it belongs to; a module of another build is not used.
// Modules are never unloaded: their code runs until the process ends.
const void* loadModule(const char* file, const char* entryName, const char* what,
                       std::string& error) {
    const std::string folder = programFolder();
    if (folder.empty()) {
        error =
            std::string("talmiro: cannot find ") + what + ": the program's own folder is unknown";
        return nullptr;
    }
    const std::string candidates[] = {
        folder + "/" + file,
        folder + "/" + TALMIRO_MODULE_FOLDER + "/" + file,
    };
    std::string reasons;
    for (const std::string& path : candidates) {
        if (access(path.c_str(), F_OK) != 0) {
            continue;
        }
        // Lazily bound, as a program linked with the libraries would be: binding all of SDL's
        // at once costs milliseconds before the first frame.
        void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr) {
            reasons = dlerror();
            continue;
        }
        using EntryFunction = const char* const* (*)();
        auto function = reinterpret_cast<EntryFunction>(dlsym(handle, entryName));
        const char* const* entry = function ? function() : nullptr;
        if (entry == nullptr || std::strcmp(*entry, TALMIRO_BUILD) != 0) {
            reasons = path + " belongs to another build of talmiro";
            dlclose(handle);
            continue;
        }
        return entry;
    }
    error = std::string("talmiro: cannot load ") + what + ": " +
            (reasons.empty() ? candidates[1] + " is missing" : reasons);
    return nullptr;
}

bool WindowModule::load(std::string& error) {
    if (entry_ == nullptr) {
        entry_ = static_cast<const WindowModuleEntry*>(
            loadModule(kWindowModuleFile, kWindowModuleEntry, "the window display", error));
    }
    return entry_ != nullptr;
}

}  // namespace talmiro
