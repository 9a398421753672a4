/*
 * Names the program's own folder inside a score folder and makes such folders, accepting one that
 * exists already.
 */
#include "records/hidden_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace talmiro {

std::string programFolderIn(const std::string& scoreFolder) {
    std::string folder = scoreFolder;
    // Stops at one character, so the root folder "/" is not emptied.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder + "/" + kProgramFolderName;
}

Result<void> makeOwnFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        return {};
    }
    // Kept at once, because the stat below may overwrite errno.
    const int error = errno;
    struct stat status {};
    if (error == EEXIST && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return {};
    }
    if (error == EEXIST) {
        return Unexpected{folder + " is in the way: it is not a folder"};
    }
    return Unexpected{"cannot make the folder " + folder + ": " + std::strerror(error)};
}

}  // namespace talmiro
