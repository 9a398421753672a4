// The lesson's files as the server takes them from its web folder: only the page's own files,
// the built lesson required, and no secret allowed inside the folder.
#include "server/web_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "records/temp_directory.h"

namespace talmiro {
namespace {

using testing::TempDirectory;

// Makes the parent folders first, because an ofstream does not create them, and writes in binary
// mode so that line ends are not translated. The stream is a temporary, so the file is closed
// before the function returns and can be read at once.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Each file holds its own name as its content, so a test can tell whether the bytes loaded under a
// name came from the right file.
void writeBuiltLesson(const std::filesystem::path& folder) {
    for (const char* name : {"index.html", "page.js", "talmiro.js", "talmiro.wasm"}) {
        writeFile(folder / name, name);
    }
}

TEST(WebFiles, OnlyTheLessonsOwnFilesAreTaken) {
    TempDirectory dir;
    writeBuiltLesson("web");
    writeFile("web/icon.svg", "<svg/>");
    // None of these, nor the empty folder made below, may turn up in `byName`, and their presence
    // must not count as a problem either.
    for (const char* other : {"teacher.code", "key.pem", "notes.txt", ".index.html.swp"}) {
        writeFile(std::filesystem::path("web") / other, "secret");
    }
    std::filesystem::create_directory("web/sub");
    std::string problem;
    const WebFiles files = loadWebFiles("web", problem);
    ASSERT_EQ(problem, "");
    std::vector<std::string> names;
    for (const auto& [name, file] : files.byName) {
        names.push_back(name);
    }
    // The names are compared in the order in which `byName` yields them, so the expected list
    // stands in alphabetical order.
    EXPECT_EQ(names, (std::vector<std::string>{"icon.svg", "index.html", "page.js", "talmiro.js",
                                               "talmiro.wasm"}));
    EXPECT_EQ(files.byName.at("talmiro.wasm").contentType, "application/wasm");
    EXPECT_EQ(files.byName.at("talmiro.wasm").bytes, "talmiro.wasm");
}

TEST(WebFiles, AFolderWithoutTheBuiltLessonIsRefusedNamingWhatIsMissing) {
    TempDirectory dir;
    writeFile("web/index.html", "<!DOCTYPE html>");  // a source folder, or an unfinished build
    writeFile("web/page.js", "");
    std::string problem;
    loadWebFiles("web", problem);
    // index.html and page.js are there, so just the other two are named, both in one message.
    // page.js is empty and still counts as present.
    EXPECT_NE(problem.find("talmiro.js, talmiro.wasm missing"), std::string::npos) << problem;
    EXPECT_FALSE(holdsBuiltLesson("web"));
    // A folder in the place of a file is no file.
    writeFile("web/talmiro.js", "");
    std::filesystem::create_directory("web/talmiro.wasm");
    EXPECT_FALSE(holdsBuiltLesson("web"));
    // The folder has to go before a file can take its name. The new file is empty, so the last
    // check asks for a regular file and not for any content.
    std::filesystem::remove("web/talmiro.wasm");
    writeFile("web/talmiro.wasm", "");
    EXPECT_TRUE(holdsBuiltLesson("web"));
}

TEST(WebFiles, ASecretInsideTheWebFolderIsFound) {
    TempDirectory dir;
    writeBuiltLesson("web");
    writeFile("web-keys/key.pem", "");  // a neighbour whose name starts with the folder's
    writeFile("keys/key.pem", "");
    // The link targets are absolute because a relative target is resolved from the folder that
    // holds the link: "web/index.html" in a link inside keys would lead to keys/web/index.html.
    std::filesystem::create_directory_symlink(dir.path() / "web", "linked-web");
    // This secret lies in keys by its name and in web by its target, so its case holds only if
    // links are followed.
    std::filesystem::create_symlink(dir.path() / "web" / "index.html", "keys/linked.pem");
    struct Case {
        std::string folder;
        std::string secret;
        bool inside;
    };
    const std::vector<Case> cases = {
        {"web", "web/teacher.code", true},  // not made yet: it would be made there
        {"web", "web/sub/deeper/class.code", true},
        {"web", (dir.path() / "web/index.html").string(), true},
        {"web/", "./web/../web/key.pem", true},
        {"linked-web", "web/key.pem", true},
        {"web", "linked-web/key.pem", true},
        {"web", "keys/linked.pem", true},
        {"web", "web-keys/key.pem", false},
        {"web", "keys/key.pem", false},
        {"web", "teacher.code", false},
        {"web", "", false},
    };
    for (const Case& c : cases) {
        // keys/key.pem lies outside in every case and goes first, so the search has to pass over
        // it and go on to the second secret. What comes back is the path as it was given:
        // "./web/../web/key.pem" is not shortened to web/key.pem.
        const std::string found = secretInside(c.folder, {"keys/key.pem", c.secret});
        EXPECT_EQ(found, c.inside ? c.secret : "") << c.folder << " and " << c.secret;
    }
}

}  // namespace
}  // namespace talmiro
