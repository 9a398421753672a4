/*
 * Chooses the folder for the database, makes it ready, and marks it as in use through a lock on a
 * file inside it. An empty path from defaultDataFolder is turned into an error line by
 * prepareDataFolder, which also refuses network file systems. DataFolderUse does not make the
 * folder, so prepareDataFolder has to succeed first.
 */
#include "server/data_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace talmiro {

std::string defaultDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // The rules ignore a relative XDG_DATA_HOME.
    if (dataHome != nullptr && dataHome[0] == '/') {
        return std::string(dataHome) + "/talmiro";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.local/share/talmiro";
    }
    return "";
}

std::string networkFileSystemName(long type) {
    // The magic numbers of linux/magic.h and the file systems' own headers.
    switch (static_cast<unsigned long>(type)) {
        case 0x6969:
            return "NFS";
        case 0x517B:
            return "SMB";
        case 0xFE534D42:
            return "SMB2";
        case 0xFF534D42:
            return "CIFS";
        case 0x5346414F:
            return "AFS";
        case 0x6B414653:
            return "AFS";
        case 0x00C36400:
            return "Ceph";
        case 0x01021997:
            return "9p";
        case 0x65735546:
            return "FUSE (such as sshfs)";
        case 0x564C:
            return "NCP";
        case 0x47504653:
            return "GPFS";
        case 0x0BD00BD0:
            return "Lustre";
        case 0x013111A8:
            return "IBRIX";
        case 0x73757245:
            return "Coda";
        default:
            return "";
    }
}

std::string prepareDataFolder(const std::string& folder) {
    if (folder.empty()) {
        return "talmiro: no data folder: HOME is not set; give one with --data=FOLDER";
    }
    std::error_code error;
    const std::filesystem::path path(folder);
    if (path.has_parent_path()) {
        // A failure here is not reported on its own: the mkdir below then fails too, and its errno
        // gives the message.
        std::filesystem::create_directories(path.parent_path(), error);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return "talmiro: cannot make the data folder " + folder + ": " + std::strerror(errno);
    }
    struct stat info {};
    // mkdir also gives EEXIST for a plain file, so the kind is checked here; stat follows a link
    // to a folder.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return "talmiro: the data folder " + folder + " is not a folder";
    }
    struct statfs system {};
    if (::statfs(folder.c_str(), &system) == 0) {
        const std::string network = networkFileSystemName(static_cast<long>(system.f_type));
        if (!network.empty()) {
            return "talmiro: the data folder " + folder + " is on a network file system (" +
                   network +
                   "), where the database's locking is unsafe: give a folder on this "
                   "machine's own disk with --data=FOLDER";
        }
    }
    return "";
}

DataFolderUse::DataFolderUse(const std::string& folder, Kind kind) {
    const std::string path = folder + "/data.lock";
    // Close-on-exec matters because a flock lasts while any copy of the descriptor is open: a
    // program started by the holder would otherwise keep it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    // Never waits: on a conflicting lock fd_ stays -1 and held() is false. Shared holders coexist;
    // alone needs no other holder.
    if (::flock(fd, (kind == Kind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

DataFolderUse::~DataFolderUse() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace talmiro
