// Storing score files: numbered backups of the files they replace, the temporary files of saves
// cut short, and the store as a function of its own for anything that receives a score file.
#include "records/score_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "records/fault_file_ops.h"
#include "records/score_file_fixture.h"

namespace talmiro::testing {
namespace {

using Op = FaultFileOps::Op;

struct ScoreBackupTest : ScoreFileTest {
    void saveAs(const std::string& name, const std::string& section, long long score) {
        login(name, section, score);
        state.scoresSaved = false;
        ASSERT_EQ(saveScores(state.scoreRecord(), hc.console, systemFileOps()),
                  SaveOutcome::Written);
    }
    // The overall score as line 1 of a file shows it.
    std::string overall(const std::string& name) const {
        const std::string content = file(name);
        return content.substr(content.find("OVERALL"),
                              content.find("\r\n") - content.find("OVERALL"));
    }
};

// Students whose names share the first five letters, a retake, and the same name in other
// capitals all go to one name on disk: each earlier result is kept beside it, the newest
// under the name itself, and a reader of "*.KVL" sees exactly one file per name.
TEST_F(ScoreBackupTest, EveryResultUnderOneNameIsKept) {
    saveAs("MARIA", "OPB", 11);
    saveAs("MARIANNE", "OPB", 22);
    saveAs("MARIANNE", "OPB", 23);  // the retake
    saveAs("anna", "OPE", 5);
    saveAs("ANNA", "OPE", 6);
    EXPECT_EQ(dir.listing(),
              "!BMARIA.KVL\n!BMARIA.KVL.~1~\n!BMARIA.KVL.~2~\n!EANNA.KVL\n!EANNA.KVL.~1~\n");
    EXPECT_EQ(overall("!BMARIA.KVL.~1~"), "OVERALL SCORES FOR MARIA:  11");
    EXPECT_EQ(overall("!BMARIA.KVL.~2~"), "OVERALL SCORES FOR MARIANNE:  22");
    EXPECT_EQ(overall("!BMARIA.KVL"), "OVERALL SCORES FOR MARIANNE:  23");
    EXPECT_EQ(overall("!EANNA.KVL.~1~"), "OVERALL SCORES FOR anna:  5");
    EXPECT_EQ(overall("!EANNA.KVL"), "OVERALL SCORES FOR ANNA:  6");
    EXPECT_EQ(file("!EANNA.KVL").substr(0, 10), "!EANNA.KVL");
    EXPECT_EQ(file("!EANNA.KVL.~1~").substr(0, 10), "!Eanna.KVL");
}

TEST_F(ScoreBackupTest, TheNextBackupIsOneAboveTheHighestThere) {
    writeFile("!CANNA.KVL", "NEWEST");
    writeFile("!CANNA.KVL.~3~", "3");
    writeFile("!CANNA.KVL.~7~", "7");
    // Not backups of this name: no number, a leading zero, another name's.
    writeFile("!CANNA.KVL.~~", "");
    writeFile("!CANNA.KVL.~x~", "");
    writeFile("!CANNA.KVL.~09~", "");
    writeFile("!CANNAB.KVL.~12~", "");
    const StoreResult result = storeScoreFile(".", "!CANNA.KVL", "NEW", systemFileOps());
    EXPECT_TRUE(result.stored());
    EXPECT_EQ(result.backupName, "!CANNA.KVL.~8~");
    EXPECT_EQ(file("!CANNA.KVL.~8~"), "NEWEST");
    EXPECT_EQ(file("!CANNA.KVL"), "NEW");
}

TEST(BackupNames, OnlyGnuNumberedBackupsOfTheNameCount) {
    struct Case {
        const char* entry;
        long number;
    };
    const Case cases[] = {
        {"!A.KVL.~1~", 1},  {"!A.KVL.~42~", 42}, {"!A.KVL.~0~", 0},  {"!A.KVL.~01~", 0},
        {"!A.KVL.~~", 0},   {"!A.KVL.~1", 0},    {"!A.KVL~1~", 0},   {"!AB.KVL.~1~", 0},
        {"!A.KVL.~1a~", 0}, {"!A.KVL", 0},       {"x!A.KVL.~1~", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(backupNumber(c.entry, "!A.KVL"), c.number) << c.entry;
    }
}

// A folder that cannot be listed still gets a new backup number: the taken ones are skipped.
TEST_F(ScoreBackupTest, AnUnlistableFolderSkipsTakenNumbers) {
    writeFile("!CANNA.KVL", "NEWEST");
    writeFile("!CANNA.KVL.~1~", "1");
    writeFile("!CANNA.KVL.~2~", "2");
    FaultFileOps files;
    files.failAt(Op::List, 1, EACCES);
    const StoreResult result = storeScoreFile(".", "!CANNA.KVL", "NEW", files);
    EXPECT_EQ(result.backupName, "!CANNA.KVL.~3~");
    EXPECT_EQ(file("!CANNA.KVL.~1~"), "1");
    EXPECT_EQ(file("!CANNA.KVL.~3~"), "NEWEST");
}

// A save killed half-way leaves its temporary file; the next save of the name takes it away,
// but not one that another program is still writing, nor one of another name.
TEST_F(ScoreBackupTest, TemporaryFilesOfSavesCutShortGoAtTheNextSave) {
    writeFile(".!CANNA.KVL.abc123.tmp", "HALF A FI");
    writeFile(".!CANNA.KVL.inuse0.tmp", "BEING WRITT");
    writeFile(".!CANNAB.KVL.xyz789.tmp", "ANOTHER NAME");
    const int writer = ::open(".!CANNA.KVL.inuse0.tmp", O_RDONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    EXPECT_TRUE(storeScoreFile(".", "!CANNA.KVL", "NEW", systemFileOps()).stored());
    EXPECT_EQ(dir.listing(), "!CANNA.KVL\n.!CANNA.KVL.inuse0.tmp\n.!CANNAB.KVL.xyz789.tmp\n");
    ::close(writer);
}

// In two steps, with the folder's names read once by the caller for many stores: nothing under
// the name changes before finish(), and one never finished leaves nothing of its own; the
// given names (not a listing of its own) number the backup and find the leftovers to take away.
TEST_F(ScoreBackupTest, AStoreInTwoStepsChangesNothingUntilItIsFinished) {
    writeFile("!CANNA.KVL", "NEWEST");
    writeFile("!CANNA.KVL.~2~", "2");
    writeFile(".!CANNA.KVL.abc123.tmp", "HALF A FI");
    {
        StagedScoreFile unfinished(".", "!CANNA.KVL", "NEVER", systemFileOps());
        EXPECT_TRUE(unfinished.sync());
    }
    EXPECT_EQ(dir.listing(), "!CANNA.KVL\n!CANNA.KVL.~2~\n");
    writeFile(".!CANNA.KVL.abc123.tmp", "HALF A FI");
    writeFile(".!CANNA.KVL.def456.tmp", "NOT LISTED");
    // As a caller read the folder before ~5~ was made: numbers already taken are skipped.
    const std::vector<std::string> listing = {"!CANNA.KVL", "!CANNA.KVL.~4~",
                                              ".!CANNA.KVL.abc123.tmp"};
    writeFile("!CANNA.KVL.~5~", "5");
    StagedScoreFile staged(".", "!CANNA.KVL", "NEW", systemFileOps(), &listing);
    EXPECT_EQ(file("!CANNA.KVL"), "NEWEST");
    EXPECT_TRUE(staged.sync());
    EXPECT_EQ(file("!CANNA.KVL"), "NEWEST");
    const StoreResult result = staged.finish();
    EXPECT_TRUE(result.stored());
    EXPECT_EQ(result.backupName, "!CANNA.KVL.~6~");
    EXPECT_EQ(file("!CANNA.KVL.~6~"), "NEWEST");
    EXPECT_EQ(file("!CANNA.KVL"), "NEW");
    EXPECT_EQ(dir.listing(),
              "!CANNA.KVL\n!CANNA.KVL.~2~\n!CANNA.KVL.~5~\n!CANNA.KVL.~6~\n"
              ".!CANNA.KVL.def456.tmp\n");
}

TEST(TemporaryNames, MatchNeitherScoreFilesNorBackups) {
    for (const char* entry : {".!A.KVL.abc123.tmp"}) {
        EXPECT_TRUE(isTemporaryOf(entry, "!A.KVL"));
        EXPECT_EQ(backupNumber(entry, "!A.KVL"), 0);
    }
    for (const char* entry :
         {".!A.KVL.abc12.tmp", "!A.KVL.abc123.tmp", ".!AB.KVL.abc123.tmp", ".!A.KVL.abc123.tmpx"}) {
        EXPECT_FALSE(isTemporaryOf(entry, "!A.KVL")) << entry;
    }
}

// The store on its own, as a program that receives score files uses it: any folder, any bytes
// (CR LF and PC codes as they are), the earlier file kept.
TEST(ScoreStore, StoresGivenBytesInAGivenFolder) {
    TempDirectory dir;
    std::filesystem::create_directory("class");
    const std::string bytes = std::string("!CANNA.KVL  \x82\x94\0\xff\r\n", 18);
    StoreResult first = storeScoreFile("class", "!CANNA.KVL", bytes, systemFileOps());
    EXPECT_TRUE(first.stored());
    EXPECT_EQ(first.backupName, "");
    StoreResult second = storeScoreFile("class/", "!CANNA.KVL", "SECOND", systemFileOps());
    EXPECT_TRUE(second.stored());
    EXPECT_EQ(second.backupName, "!CANNA.KVL.~1~");
    EXPECT_EQ(fileContent("class/!CANNA.KVL"), "SECOND");
    EXPECT_EQ(fileContent("class/!CANNA.KVL.~1~"), bytes);
    EXPECT_EQ(dir.listing(), "class\n");

    FaultFileOps failing;
    failing.failAt(Op::Rename, 1, EIO);
    const StoreResult failed = storeScoreFile("class", "!CANNA.KVL", "THIRD", failing);
    EXPECT_FALSE(failed.stored());
    EXPECT_EQ(failed.errorCode, 72);
    EXPECT_EQ(failed.step, step::ScoreFileClose);
    EXPECT_EQ(failed.backupName, "");
    EXPECT_EQ(TempDirectory::listingOf("class"), "!CANNA.KVL\n!CANNA.KVL.~1~\n");
    EXPECT_EQ(fileContent("class/!CANNA.KVL"), "SECOND");

    // A name that would lead out of the folder is refused before anything is touched.
    for (const std::string& bad : {std::string("../!CANNA.KVL"), std::string("a/b"),
                                   std::string(".."), std::string(), std::string("!C\0.KVL", 7)}) {
        FaultFileOps watched;
        const StoreResult refused = storeScoreFile("class", bad, "X", watched);
        EXPECT_EQ(refused.errorCode, 51) << bad;
        EXPECT_EQ(refused.step, step::ScoreFileCreate) << bad;
        EXPECT_EQ(watched.count(Op::Create) + watched.count(Op::List), 0) << bad;
    }
    EXPECT_EQ(dir.listing(), "class\n");
}

// Every version a folder holds of `name`: the current file and its backups.
std::multiset<std::string> versionsOf(const std::filesystem::path& folder,
                                      const std::string& name) {
    std::multiset<std::string> versions;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string entryName = entry.path().filename().string();
        if (entryName == name || backupNumber(entryName, name) > 0) {
            versions.insert(fileContent(entry.path()));
        }
    }
    return versions;
}

// While a save's file is written, synced and closed but not yet renamed into place, another
// program's clean-up of abandoned temporary files runs over the folder: it must leave the file
// on its way alone.
class CleanUpBeforeTheRename : public FaultFileOps {
public:
    std::vector<std::string> cleanUps;  // what each removal attempt answered

protected:
    void before(Op op) override {
        if (op != Op::Rename || count(Op::Rename) != 1) {
            return;
        }
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (isTemporaryOf(name, "!CANNA.KVL")) {
                const int removed = systemFileOps().removeIfAbandoned(name);
                cleanUps.push_back(name.substr(name.size() - 4) + " " +
                                   (removed == 0 ? "removed" : std::strerror(errno)));
            }
        }
    }
};

TEST(TwoStoresOnOneFolder, AnotherStoresCleanUpLeavesASaveOnItsWay) {
    TempDirectory dir;
    ASSERT_TRUE(storeScoreFile(".", "!CANNA.KVL", "ZEROTH", systemFileOps()).stored());
    CleanUpBeforeTheRename files;
    const StoreResult first = storeScoreFile(".", "!CANNA.KVL", "FIRST", files);
    EXPECT_EQ(files.cleanUps, std::vector<std::string>{".tmp Device or resource busy"});
    EXPECT_TRUE(first.stored()) << first.problem();
    EXPECT_EQ(fileContent("!CANNA.KVL"), "FIRST");
    EXPECT_EQ(dir.listing(), "!CANNA.KVL\n!CANNA.KVL.~1~\n");
}

// The same race left to chance: two stores saving one name over and over, side by side. Every
// save reported stored is in the folder afterwards, as the current file or a backup.
TEST(TwoStoresOnOneFolder, SavingOneNameSideBySideLosesNothing) {
    TempDirectory dir;
    constexpr int kSaves = 150;
    std::vector<std::string> stored[2];
    std::vector<std::string> refused[2];
    std::vector<std::thread> stores;
    for (int s = 0; s < 2; ++s) {
        stores.emplace_back([&, s] {
            for (int n = 0; n < kSaves; ++n) {
                const std::string content =
                    "STORE " + std::to_string(s) + " SAVE " + std::to_string(n);
                const StoreResult result =
                    storeScoreFile(dir.path().string(), "!CANNA.KVL", content, systemFileOps());
                if (result.stored()) {
                    stored[s].push_back(content);
                } else {
                    refused[s].push_back(content + ": " + result.problem());
                }
            }
        });
    }
    for (std::thread& store : stores) {
        store.join();
    }
    EXPECT_EQ(refused[0], std::vector<std::string>{});
    EXPECT_EQ(refused[1], std::vector<std::string>{});
    std::multiset<std::string> expected(stored[0].begin(), stored[0].end());
    expected.insert(stored[1].begin(), stored[1].end());
    EXPECT_EQ(versionsOf(dir.path(), "!CANNA.KVL"), expected);
}

}  // namespace
}  // namespace talmiro::testing
