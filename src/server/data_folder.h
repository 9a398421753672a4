// Where the school server keeps its database: a folder of the server's own local disk, the
// user's by the XDG rules unless one is given. SQLite's locking is unsafe on a network file
// system, so a folder there is refused.
#pragma once

#include <string>

namespace talmiro {

inline constexpr const char* kDatabaseFileName = "talmiro.db";

// $XDG_DATA_HOME/talmiro, else ~/.local/share/talmiro; empty when neither can be told.
std::string defaultDataFolder();

// The name of the network file system whose statfs type is `type`; empty for a local one.
std::string networkFileSystemName(long type);

// Makes `folder` (and its parents) when missing, the folder itself readable by its owner only;
// empty when it can hold the database, otherwise one line saying why not.
std::string prepareDataFolder(const std::string& folder);

// Held by every server using the data folder (shared) and by a restore (alone), for the
// holder's life; released however the process ends.
class DataFolderUse {
public:
    enum class Kind { shared, alone };
    DataFolderUse(const std::string& folder, Kind kind);
    ~DataFolderUse();
    DataFolderUse(const DataFolderUse&) = delete;
    DataFolderUse& operator=(const DataFolderUse&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace talmiro
