// The class code kept in a file: made once, read back at every start, renewed on purpose, and
// refused whenever the file could let someone else in.
#include "server/class_code_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "records/temp_directory.h"

namespace talmiro {
namespace {

using testing::TempDirectory;

// The mask drops the file type and keeps the set-id and sticky bits beside the permissions, so a
// comparison with 0600 fails on those too. A link is followed to its target.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

void writeFile(const std::string& path, const std::string& text, mode_t mode = 0600) {
    // The unnamed stream is destroyed at the end of this statement, so the text is written and the
    // file closed before the mode changes. The mode is set by chmod because the umask would take
    // bits away from one given at creation, and the cases below need exact modes such as 0620.
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

TEST(ClassCodeFile, IsMadeOwnerOnlyThenReadBackUnchanged) {
    TempDirectory dir;
    const std::string path = (dir.path() / "class.code").string();
    const KeptClassCode first = keepClassCode(path);
    ASSERT_EQ(first.problem, "");
    EXPECT_TRUE(first.made);
    EXPECT_TRUE(isWellFormedClassCode(first.code)) << first.code;
    EXPECT_EQ(modeOf(path), 0600u);

    // The same call makes the code when there is no file and reads it when there is one; made
    // tells the two apart.
    const KeptClassCode again = keepClassCode(path);
    ASSERT_EQ(again.problem, "");
    EXPECT_FALSE(again.made);
    EXPECT_EQ(again.code, first.code);
}

TEST(ClassCodeFile, RenewingReplacesTheCodeAndStaysOwnerOnly) {
    TempDirectory dir;
    const std::string path = (dir.path() / "class.code").string();
    const std::string old = keepClassCode(path).code;
    const std::string renewed = newClassCode();
    // Were both codes equal, the check below could not tell a renewed file from an old one left in
    // place.
    ASSERT_NE(renewed, old);
    // Renewing returns only the text of the problem, empty on success, whereas keepClassCode
    // returns it beside the code.
    ASSERT_EQ(renewClassCode(path, renewed), "");
    EXPECT_EQ(keepClassCode(path).code, renewed);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(dir.listing(), "class.code\n");  // no temporary file left beside it
}

TEST(ClassCodeFile, RenewingReplacesALinkInsteadOfWritingThroughIt) {
    TempDirectory dir;
    const std::string target = (dir.path() / "elsewhere").string();
    writeFile(target, "untouched\n", 0644);
    const std::string path = (dir.path() / "class.code").string();
    std::filesystem::create_symlink(target, path);
    // Written through the link, the new code would land in a file of mode 0644 that anyone may
    // read. The path must therefore become a file of its own, and the link's target must keep its
    // line.
    ASSERT_EQ(renewClassCode(path, newClassCode()), "");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    std::ifstream in(target);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "untouched");
}

TEST(ClassCodeFile, AKeptCodeMayEndInCrLfOrNoLineEnd) {
    TempDirectory dir;
    // The line end is not part of the code. Capitals, digits, a hyphen and an underscore are all
    // allowed in it.
    for (const char* text : {"Room-12_b\r\n", "Room-12_b"}) {
        writeFile("class.code", text);
        const KeptClassCode kept = keepClassCode("class.code");
        EXPECT_EQ(kept.problem, "") << text;
        EXPECT_EQ(kept.code, "Room-12_b") << text;
    }
}

TEST(ClassCodeFile, UnsafeOrMalformedFilesAreRefusedInOneLine) {
    struct Case {
        const char* what;
        // Puts the thing to be refused at the path it is given.
        std::function<void(const std::string&)> make;
        // A piece of the message that must appear, so that a refusal for another reason does not
        // pass.
        const char* reason;
    };
    // Each case is wrong in one way only: those about permissions hold a well-formed code, and
    // those about content have mode 0600. The lengths lie just outside what is allowed, with 7 and
    // 65 characters. The pipe has no writer, so a plain blocking open for reading would hang the
    // test instead of failing it.
    const std::vector<Case> cases = {
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         "not a plain file"},
        {"a named pipe", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); },
         "not a plain file"},
        {"a symbolic link",
         [](const std::string& p) {
             // The target would be accepted by itself, so the link alone is the reason for the
             // refusal.
             writeFile(p + ".real", "abcdefgh\n");
             std::filesystem::create_symlink(p + ".real", p);
         },
         "symbolic link"},
        {"readable by the group", [](const std::string& p) { writeFile(p, "abcdefgh\n", 0640); },
         "mode 0640"},
        {"readable by anyone", [](const std::string& p) { writeFile(p, "abcdefgh\n", 0604); },
         "mode 0604"},
        {"writable by the group", [](const std::string& p) { writeFile(p, "abcdefgh\n", 0620); },
         "mode 0620"},
        {"empty", [](const std::string& p) { writeFile(p, ""); }, "must hold one line"},
        {"too short", [](const std::string& p) { writeFile(p, "abc1234\n"); },
         "must hold one line"},
        {"too long", [](const std::string& p) { writeFile(p, std::string(65, 'a') + "\n"); },
         "must hold one line"},
        {"two lines", [](const std::string& p) { writeFile(p, "abcdefgh\nijklmnop\n"); },
         "must hold one line"},
        {"a blank inside", [](const std::string& p) { writeFile(p, "abcd efgh\n"); },
         "must hold one line"},
        {"a character an address must escape",
         [](const std::string& p) { writeFile(p, "abcd&efgh\n"); }, "must hold one line"},
        {"not ASCII",
         [](const std::string& p) {
             // The literal is split because a hex escape takes in every hex digit that follows:
             // joined, the e and f of efgh would become part of \xa9. The two bytes are one
             // accented letter in UTF-8.
             writeFile(p,
                       "abcd\xc3\xa9"
                       "efgh\n");
         },
         "must hold one line"},
    };
    for (const Case& c : cases) {
        TempDirectory dir;
        const std::string path = (dir.path() / "class.code").string();
        c.make(path);
        const KeptClassCode kept = keepClassCode(path);
        // A refused file yields no code at all, so a caller has nothing to go on with by mistake.
        EXPECT_EQ(kept.code, "") << c.what;
        EXPECT_NE(kept.problem.find(c.reason), std::string::npos) << c.what << ": " << kept.problem;
        // The message names the file, as the person starting the server has to find it, and stays
        // on one line.
        EXPECT_NE(kept.problem.find(path), std::string::npos) << c.what << ": " << kept.problem;
        EXPECT_EQ(kept.problem.find('\n'), std::string::npos) << c.what;
    }
}

TEST(ClassCodeFile, AFolderThatCannotHoldItIsSaid) {
    TempDirectory dir;
    // The folder "none" does not exist, and neither call may make up for that by creating it.
    const std::string path = (dir.path() / "none" / "class.code").string();
    const KeptClassCode kept = keepClassCode(path);
    EXPECT_EQ(kept.code, "");
    EXPECT_NE(kept.problem.find("cannot keep the class code"), std::string::npos) << kept.problem;
    EXPECT_NE(renewClassCode(path, newClassCode()).find("cannot keep the class code"),
              std::string::npos);
}

// Servers of one class started at the same moment: each takes the one code the first made,
// none reads a file still being written.
TEST(ClassCodeFile, ServersStartingTogetherAllTakeTheOneCodeMade) {
    // Whether the threads meet at the critical moment is chance, so the race is run twenty times,
    // each in a new folder.
    for (int trial = 0; trial < 20; ++trial) {
        TempDirectory dir;
        const std::string path = (dir.path() / "teacher.code").string();
        std::vector<KeptClassCode> kept(16);
        std::vector<std::thread> servers;
        for (auto& one : kept) {
            // The vector has its full size before the first thread starts, so the references stay
            // valid, and each thread writes only its own element.
            servers.emplace_back([&one, &path] { one = keepTeacherCode(path); });
        }
        for (auto& server : servers) {
            server.join();
        }
        int made = 0;
        for (const auto& one : kept) {
            ASSERT_EQ(one.problem, "") << "trial " << trial;
            EXPECT_EQ(one.code, kept[0].code);
            made += one.made ? 1 : 0;
        }
        // Exactly one call may report the code as made. Two would mean that one server had
        // overwritten a code another was already using.
        EXPECT_EQ(made, 1);
        EXPECT_EQ(dir.listing(), "teacher.code\n");  // nothing left beside it
    }
}

// The teacher's code is kept under the same rules; a file this user may not take is another
// server's, left as it is, and only that case is told apart from a file to refuse.
TEST(TeacherCodeFile, IsKeptLikeTheClassCodeAndAnotherUsersFileIsLeftAlone) {
    TempDirectory dir;
    const std::string path = (dir.path() / "teacher.code").string();
    const KeptClassCode first = keepTeacherCode(path);
    ASSERT_EQ(first.problem, "");
    EXPECT_TRUE(first.made);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(keepTeacherCode(path).code, first.code);
    const std::string renewed = newTeacherCode();
    ASSERT_EQ(renewTeacherCode(path, renewed), "");
    EXPECT_EQ(keepTeacherCode(path).code, renewed);

    ::chmod(path.c_str(), 0644);
    const KeptClassCode open = keepTeacherCode(path);
    // The user can read this file, so it counts as their own with a wrong mode and is refused, not
    // taken for another's.
    EXPECT_FALSE(open.othersFile);
    EXPECT_NE(open.problem.find("the teacher's code file " + path + " may be read"),
              std::string::npos)
        << open.problem;

    ::chmod(path.c_str(), 0600);
    // Root reads every file, so another user's is one it does not own; anyone else cannot
    // read a file without read permission.
    const bool root = ::geteuid() == 0;
    // Both calls return 0 on success, so one check serves either branch. Without root the file
    // keeps its owner, but with mode 0 it fails to open just as a stranger's would.
    ASSERT_EQ(root ? ::chown(path.c_str(), 65534, 65534) : ::chmod(path.c_str(), 0), 0);
    const KeptClassCode others = keepTeacherCode(path);
    EXPECT_TRUE(others.othersFile) << others.problem;
    EXPECT_EQ(others.code, "");
    EXPECT_NE(others.problem.find(path), std::string::npos) << others.problem;
    // Gives the file back its owner or its mode, so that the last check can read it and find the
    // renewed code still there.
    ASSERT_EQ(root ? ::chown(path.c_str(), ::geteuid(), ::getegid()) : ::chmod(path.c_str(), 0600),
              0);
    EXPECT_EQ(keepTeacherCode(path).code, renewed);  // untouched
}

}  // namespace
}  // namespace talmiro
