#include "report/score_folder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "data/word_points.h"
#include "records/saved_lesson.h"
#include "records/score_store.h"
#include "records/temp_directory.h"
#include "report/class_page.h"
#include "report/class_results.h"
#include "report/report_command.h"

namespace talmiro::testing {
namespace {

// The report finds what the store leaves under the names the store gives: the current file,
// the latest save, and the backups numbered in the order the saves came.
TEST(ScoreFolder, TheStoresBackupsAreTheReportsEarlierVersions) {
    TempDirectory dir;
    for (const char* content : {"FIRST", "SECOND", "THIRD"}) {
        ASSERT_TRUE(storeScoreFile(".", "!CANNA.KVL", content, systemFileOps()).stored());
    }
    std::filesystem::copy_file("!CANNA.KVL", "!canna.kvl");  // a copy through another system
    std::filesystem::copy_file("!CANNA.KVL", "!CANNA.TXT.~1~");
    const ScoreFolder folder = readScoreFolder(dir.path());
    ASSERT_EQ(folder.files.size(), 4u);
    std::string found;
    for (const FolderFile& file : folder.files) {
        found += file.name + " " + file.parts.stem + " " + std::to_string(file.parts.backup) + " " +
                 file.bytes + "\n";
    }
    EXPECT_EQ(found,
              "!CANNA.KVL !CANNA.KVL 0 THIRD\n"
              "!CANNA.KVL.~1~ !CANNA.KVL 1 FIRST\n"
              "!CANNA.KVL.~2~ !CANNA.KVL 2 SECOND\n"
              "!canna.kvl !canna.kvl 0 THIRD\n");
}

// Each file's bytes take the room of the file, not of the largest file there could be: ten
// thousand files must not each hold the limit.
TEST(ScoreFolder, EachFileIsHeldInTheRoomItNeeds) {
    TempDirectory dir;
    const std::string name = saveLesson(SavedLesson("ANNA", "OPC"));
    writeFile("!CHUGE.KVL", std::string(3 * kMaxScoreFileSize, 'x'));
    const ScoreFolder folder = readScoreFolder(dir.path());
    ASSERT_EQ(folder.files.size(), 2u);
    const FolderFile& saved = folder.files[0];
    const FolderFile& huge = folder.files[1];
    ASSERT_EQ(saved.name, name);
    EXPECT_EQ(saved.bytes, fileContent(name));
    EXPECT_LE(saved.bytes.capacity(), saved.bytes.size() + 64);
    // Enough of a file above the limit to tell that it is.
    EXPECT_EQ(huge.bytes.size(), kMaxScoreFileSize + 1);
}

// Descriptors run out for as long as the object lives: the next open fails with EMFILE.
class NoFreeDescriptor {
public:
    NoFreeDescriptor() {
        ::getrlimit(RLIMIT_NOFILE, &kept_);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit none = kept_;
        none.rlim_cur = static_cast<rlim_t>(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &none);
    }
    ~NoFreeDescriptor() { ::setrlimit(RLIMIT_NOFILE, &kept_); }
    NoFreeDescriptor(const NoFreeDescriptor&) = delete;
    NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;

private:
    rlimit kept_{};
};

// A folder that cannot be listed is never shown as an empty class with nothing to look at:
// the page says why it has no results, and the command fails.
TEST(ScoreFolder, AFolderThatCannotBeListedShowsItsReason) {
    TempDirectory dir;
    saveLesson(SavedLesson("ANNA", "OPC"));
    std::optional<ScoreFolder> folder;
    std::ostringstream out;
    std::ostringstream err;
    int status = -1;
    {
        NoFreeDescriptor starved;
        folder = readScoreFolder(dir.path());
        status = runReportCommand({"."}, out, err);
    }
    EXPECT_EQ(folder->error, "too many open files");
    EXPECT_EQ(status, report_status::CannotWrite);
    EXPECT_EQ(err.str(), "talmiro report: cannot read .: too many open files\n");

    const ClassResults results = gatherClassResults(*folder, builtInWordTable());
    EXPECT_EQ(results.folderProblem, "too many open files");
    const std::string page = classPage(results, {"/srv/class-7b", "2026-12-22 10:00"});
    EXPECT_NE(page.find("The score folder could not be read: too many open files."),
              std::string::npos);
    for (const char* falseAllClear :
         {"0 students", "none needs a second look", "each student has one attempt"}) {
        EXPECT_EQ(page.find(falseAllClear), std::string::npos) << falseAllClear;
    }

    // Listed in part: what was read is shown, as no more than that.
    ScoreFolder part = readScoreFolder(dir.path());
    part.error = "a disk error";
    const std::string partPage =
        classPage(gatherClassResults(part, builtInWordTable()), {"class", "2026-12-22 10:00"});
    EXPECT_NE(partPage.find("1 students"), std::string::npos);
    EXPECT_NE(partPage.find("could not be read in full: a disk error"), std::string::npos);
    EXPECT_EQ(partPage.find("none needs a second look"), std::string::npos);
}

// The page is titled with the folder's own name however the teacher named it, "." included.
TEST(ScoreFolder, ThePageIsTitledWithTheFoldersRealName) {
    TempDirectory dir;
    std::filesystem::create_directories("school/class-7b");
    const std::string real = std::filesystem::canonical("school/class-7b").string();
    std::filesystem::current_path("school/class-7b");
    saveLesson(SavedLesson("ANNA", "OPC"));
    struct Case {
        const char* from;  // the current folder, below the temporary one
        std::vector<std::string> arguments;
        std::string folderShown;
    };
    const Case cases[] = {
        {"school/class-7b", {}, real},
        {"school/class-7b", {"."}, real},
        {"school/class-7b", {"./"}, real},
        {"school/class-7b/sub", {".."}, real},
        {"school", {"class-7b/"}, real},
        {"school", {"class-7b"}, "class-7b"},
        {"school/class-7b", {"--scores=."}, real},
    };
    std::filesystem::create_directory("sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        std::filesystem::current_path(dir.path() / c.from);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--out=" + (dir.path() / "out").string());
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(runReportCommand(arguments, out, err), report_status::Written) << err.str();
        const std::string page = fileContent(dir.path() / "out" / "class-report.html");
        EXPECT_NE(page.find("<title>Class results \xE2\x80\x93 class-7b</title>"),
                  std::string::npos);
        EXPECT_NE(page.find(" folder " + c.folderShown + " \xC2\xB7"), std::string::npos);
    }
}

}  // namespace
}  // namespace talmiro::testing
