// The start-up check of the score folder: one line that names the folder and the reason, for
// each way a folder can refuse score files, and nothing left behind by the check.
#include "records/score_folder_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "records/file_ops.h"
#include "records/small_tmpfs.h"
#include "records/temp_directory.h"

namespace talmiro::testing {
namespace {

// The line the check shows; empty when the folder takes score files.
std::string checkLine(const std::string& folder) {
    const Result<void> checked = scoreFolderCheckLine(folder);
    return checked ? "" : checked.error();
}

std::string line(const std::string& folder, const std::string& reason) {
    return "talmiro: score files cannot be saved in '" + folder + "': " + reason +
           " (choose a folder with --scores=FOLDER)";
}

TEST(ScoreFolderCheck, AFolderThatTakesFilesPassesAndKeepsNothing) {
    TempDirectory dir;
    std::filesystem::create_directory("class");
    EXPECT_EQ(checkLine("class"), "");
    EXPECT_EQ(checkLine("."), "");
    EXPECT_EQ(dir.listing(), "class\n");
    EXPECT_EQ(TempDirectory::listingOf("class"), "");
}

TEST(ScoreFolderCheck, AMissingFolderOrAFileInItsPlace) {
    TempDirectory dir;
    writeFile("notes.txt", "x");
    struct Case {
        std::string folder, reason;
    };
    const Case cases[] = {
        {"missing", "the folder does not exist"},
        {"missing/deeper", "the folder does not exist"},
        {"notes.txt", "it is not a folder"},
        {"notes.txt/deeper", "it is not a folder"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkLine(c.folder), line(c.folder, c.reason));
    }
    EXPECT_EQ(dir.listing(), "notes.txt\n");
}

TEST(ScoreFolderCheck, TheCurrentFolderIsNamedByItsPath) {
    TempDirectory dir;
    ASSERT_EQ(::rmdir(dir.path().c_str()), 0);
    const std::string shown = checkLine(".");
    EXPECT_EQ(shown.rfind("talmiro: score files cannot be saved in the current folder", 0), 0u)
        << shown;
    EXPECT_NE(shown.find("the folder does not exist"), std::string::npos) << shown;
}

TEST(ScoreFolderCheck, AFolderWithoutWritePermission) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits stop no write for root (the read-only mount is tested)";
    }
    TempDirectory dir;
    std::filesystem::create_directory("locked");
    ASSERT_EQ(::chmod("locked", 0555), 0);
    EXPECT_EQ(checkLine("locked"), line("locked", "permission denied"));
}

// Real mounts: a read-only file system, and a full one, where an empty file can still be made
// but no score file fits.
TEST(ScoreFolderCheck, AReadOnlyOrFullFileSystem) {
    for (bool readOnly : {true, false}) {
        SmallTmpfs fs("size=64k");
        if (!fs.mounted()) {
            GTEST_SKIP() << fs.why();
        }
        if (readOnly) {
            ASSERT_TRUE(fs.remountReadOnly());
        } else {
            fs.fill();
        }
        EXPECT_EQ(checkLine(fs.path()),
                  line(fs.path(), readOnly ? "read-only file system" : "the disk is full"));
        EXPECT_EQ(TempDirectory::listingOf(fs.path()), readOnly ? "" : "filler\n");
    }
}

}  // namespace
}  // namespace talmiro::testing
