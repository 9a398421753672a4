// Mutated score files against the upload check and the server: whatever arrives, a file is
// either taken whole under a name of its own making or refused with nothing written.
#include <gtest/gtest.h>

#include <random>

#include "server_fixture.h"

namespace talmiro::testing {
namespace {

// Applies one to three random changes to its own copy of the file. The generator comes by
// reference, so each call carries its sequence on; a change may also put back the same byte and
// leave the file as it was.
std::string mutated(std::string file, std::mt19937& random) {
    std::uniform_int_distribution<int> kind(0, 7);
    const int rounds = 1 + static_cast<int>(random() % 3);
    // An earlier round can empty the file, and the remainder by a size of 0 below would be
    // undefined.
    for (int r = 0; r < rounds && !file.empty(); ++r) {
        const std::size_t at = random() % file.size();
        switch (kind(random)) {
            case 0:
                file[at] = static_cast<char>(random());
                break;
            case 1:
                // erase stops at the end of the string, so a count reaching past it is harmless.
                file.erase(at, 1 + random() % 4);
                break;
            case 2:
                file.insert(at, 1, static_cast<char>(random()));
                break;
            case 3:
                // Cuts the file short at this point; at 0 nothing is left and the rounds end.
                file.resize(at);
                break;
            case 4:
                file.insert(at, "\r\n");
                break;
            case 5:
                file.insert(at, "/../");
                break;
            case 6: {
                const std::size_t line = file.find("\r\n", at);
                if (line != std::string::npos) {
                    // Removes the CR alone, leaving a bare LF where a CR LF stood. After the last
                    // line end there is none to find and the file stays as it is.
                    file.erase(line, 1);
                }
                break;
            }
            default:
                // Eight characters, counting the NUL in the middle, to match the remainder by 8:
                // those that matter in names, paths and line ends.
                file[at] = "!./\\\0\r\n "[random() % 8];
                break;
        }
    }
    return file;
}

const std::string kSeeds[] = {
    scoreFile("anna", "OPE", 12, 3),
    scoreFile("ZOE", "OPA", -3, 0, 1),
    scoreFile("ANNAB.07", "OPC", 92),
};

TEST(UploadFuzz, AnAcceptedFileIsWellFormedAndNamedByItsFirstLine) {
    const ScoreServices services = folderScoreServices(".");
    // A fixed seed, so that a failing file comes up again on the next run.
    std::mt19937 random(20261222);
    int accepted = 0;
    for (int i = 0; i < 30000; ++i) {
        const std::string file = mutated(kSeeds[i % 3], random);
        const UploadCheck check = services.checkUpload(file);
        if (!check.accepted()) {
            EXPECT_FALSE(check.reason.empty());
            continue;
        }
        ++accepted;
        int lines = 0;
        // Steps over both bytes of each pair found, so every CR LF counts once.
        for (std::size_t at = 0; (at = file.find("\r\n", at)) != std::string::npos; at += 2) {
            ++lines;
        }
        ASSERT_EQ(lines, 102) << file;
        // Together with the count, this rules out stray bytes after the last line end.
        ASSERT_EQ(file.substr(file.size() - 2), "\r\n");
        EXPECT_EQ(check.fileName.front(), '!');
        EXPECT_EQ(check.fileName.substr(check.fileName.size() - 4), ".KVL");
        for (char c : check.fileName) {
            // The cast matters where char is signed: a byte such as 0xE9 would be negative and
            // fail as if it were a control character.
            ASSERT_TRUE(c != '/' && static_cast<unsigned char>(c) >= 32) << check.fileName;
        }
    }
    // Mutations that keep the file well formed (a changed digit of the score) must pass.
    EXPECT_GT(accepted, 0);
}

TEST(UploadFuzz, OverHttpEachUploadIsStoredWholeOrNotAtAll) {
    ServerFixture server;
    server.start();
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i) {
        // Every tenth upload is an unchanged seed, 40 of the 400, and i % 3 takes these through
        // all three seeds too.
        const std::string file = i % 10 == 0 ? kSeeds[i % 3] : mutated(kSeeds[i % 3], random);
        // Taken anew before each upload, because accepted ones change the folder along the way.
        const std::string before = server.folder.listing();
        auto result =
            server.client().Post(server.uploadPath().c_str(), file, "application/octet-stream");
        ASSERT_TRUE(result);
        if (result->status == 201) {
            // Drops 10 characters before the name and one after it: a body of 21 leaves 10, the
            // length of !EANNA.KVL.
            const std::string name = result->body.substr(10, result->body.size() - 11);
            ASSERT_EQ(fileContent(server.folder.path() / name), file);
        } else {
            // Only 400 will do for a refusal, so a server error or a reached upload limit fails
            // the test.
            ASSERT_EQ(result->status, 400) << result->body;
            ASSERT_EQ(server.folder.listing(), before);
        }
    }
}

}  // namespace
}  // namespace talmiro::testing
