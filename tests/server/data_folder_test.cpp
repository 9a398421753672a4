// The school database's folder: where it is by default, made for its owner alone, and refused
// on a network file system, whose locking the database cannot trust.
#include "server/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "records/temp_directory.h"

namespace talmiro {
namespace {

TEST(DataFolder, TheDefaultFollowsTheXdgRules) {
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied before the loop, since setenv and unsetenv may change or free what getenv pointed to;
    // afterwards the two pointers only tell a set variable from an unset one.
    const std::string data = savedData ? savedData : "";
    const std::string home = savedHome ? savedHome : "";
    // XDG_DATA_HOME, HOME -> the folder
    const std::vector<std::tuple<const char*, const char*, std::string>> table = {
        {"/srv/data", "/home/ann", "/srv/data/talmiro"},
        {"relative/data", "/home/ann", "/home/ann/.local/share/talmiro"},
        {"", "/home/ann", "/home/ann/.local/share/talmiro"},
        {nullptr, "/home/ann", "/home/ann/.local/share/talmiro"},
        {nullptr, nullptr, ""},
    };
    for (const auto& [xdg, userHome, expected] : table) {
        // A null entry unsets the variable while an empty one sets it to nothing; the table wants
        // the same fallback under HOME for both.
        xdg ? ::setenv("XDG_DATA_HOME", xdg, 1) : ::unsetenv("XDG_DATA_HOME");
        userHome ? ::setenv("HOME", userHome, 1) : ::unsetenv("HOME");
        EXPECT_EQ(defaultDataFolder(), expected) << (xdg ? xdg : "(unset)");
    }
    // The environment belongs to the whole process, so later tests would see the last row's unset
    // HOME; a variable that was unset before is unset again, not left empty.
    savedData ? ::setenv("XDG_DATA_HOME", data.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

TEST(DataFolder, NetworkFileSystemsAreToldFromLocalOnes) {
    const std::vector<std::pair<unsigned long, std::string>> table = {
        {0x6969, "NFS"},      {0xFF534D42, "CIFS"},
        {0xFE534D42, "SMB2"}, {0x517B, "SMB"},
        {0x00C36400, "Ceph"}, {0x01021997, "9p"},
        {0x5346414F, "AFS"},  {0x65735546, "FUSE (such as sshfs)"},
        {0xEF53, ""},      // ext4
        {0x58465342, ""},  // XFS
        {0x01021994, ""},  // tmpfs
        {0x9123683E, ""},  // Btrfs
    };
    for (const auto& [type, name] : table) {
        EXPECT_EQ(networkFileSystemName(static_cast<long>(type)), name) << std::hex << type;
    }
}

TEST(DataFolder, IsMadeForItsOwnerAloneAndAFileInItsPlaceIsRefused) {
    testing::TempDirectory folder;
    const std::string data = folder.path().string() + "/a/b/talmiro";
    // Neither a nor b exists yet, so the call has to make the parents as well.
    EXPECT_EQ(prepareDataFolder(data), "");
    struct stat info {};
    ASSERT_EQ(::stat(data.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode; 0700 leaves group and others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(prepareDataFolder(data), "");  // again: as it is

    // The bare name must land in the temporary folder, where the next call looks for it; otherwise
    // that call would find nothing in its way.
    testing::writeFile("plain", "not a folder\n");
    const std::string refused = prepareDataFolder(folder.path().string() + "/plain");
    EXPECT_NE(refused.find("is not a folder"), std::string::npos) << refused;
    EXPECT_EQ(refused.find('\n'), std::string::npos);
    EXPECT_NE(prepareDataFolder("").find("give one with --data=FOLDER"), std::string::npos);
}

TEST(DataFolder, ARestoreWaitsForNoServerAndAServerForNoRestore) {
    testing::TempDirectory folder;
    const std::string data = folder.path().string();
    {
        const DataFolderUse first(data, DataFolderUse::Kind::shared);
        const DataFolderUse second(data, DataFolderUse::Kind::shared);
        EXPECT_TRUE(first.held());
        EXPECT_TRUE(second.held());
        // A temporary, gone at the end of the statement; both shared holds are still alive, so it
        // is refused.
        EXPECT_FALSE(DataFolderUse(data, DataFolderUse::Kind::alone).held());
    }
    // Succeeds only because the block above has ended and its destructors let both shared holds
    // go.
    const DataFolderUse restore(data, DataFolderUse::Kind::alone);
    EXPECT_TRUE(restore.held());
    EXPECT_FALSE(DataFolderUse(data, DataFolderUse::Kind::shared).held());
}

}  // namespace
}  // namespace talmiro
