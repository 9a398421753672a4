// Saves killed outright (SIGKILL: a crash, a power switch, kill -9): whatever the moment, the
// score file's name holds one complete version, earlier or new, and the temporary file of a
// save cut short is gone after the next save.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "records/fault_file_ops.h"
#include "records/score_file_fixture.h"
#include "records/score_store.h"

namespace talmiro::testing {
namespace {

using Op = FaultFileOps::Op;

const std::string kName = "!CANNA.KVL";

// Complete files of a realistic size that differ from their first line on.
std::string version(int score) {
    ResultLog log;
    for (int i = 1; i <= 48; ++i) {
        log[i] = numberText(i) + ". A - WRONG";
    }
    return expectedScoreFile(
        "!CANNA.KVL    03-15-1996    10:05:07      ANNAOPC       "
        "OVERALL SCORES FOR ANNA: " +
            numberText(score),
        log);
}

struct Folder {
    std::string named;  // the content under the name, or "<missing>"
    std::vector<std::string> backups;
    std::vector<std::string> temporaries;
};

Folder look(const TempDirectory& dir) {
    Folder folder;
    folder.named = fileContent(dir.path() / kName);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (backupNumber(name, kName) > 0) {
            folder.backups.push_back(fileContent(entry.path()));
        } else if (isTemporaryOf(name, kName)) {
            folder.temporaries.push_back(name);
        } else if (name != kName) {
            ADD_FAILURE() << "stray file " << name;
        }
    }
    return folder;
}

void removeBackups(const TempDirectory& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (backupNumber(entry.path().filename().string(), kName) > 0) {
            std::filesystem::remove(entry.path());
        }
    }
}

// Each version in the folder is one of `complete`; then the next save of the parent leaves
// exactly the name (with its new content) and backups, no temporary file.
void expectConsistentThenClean(const TempDirectory& dir, const std::set<std::string>& complete,
                               int trial) {
    const Folder after = look(dir);
    EXPECT_TRUE(complete.count(after.named)) << "trial " << trial << ": the name holds "
                                             << after.named.size() << " bytes of something else";
    for (const std::string& backup : after.backups) {
        EXPECT_TRUE(complete.count(backup)) << "trial " << trial << ": an incomplete backup";
    }
    // The new file's, and where a backup is a copy, the copy's.
    EXPECT_LE(after.temporaries.size(), 2u) << "trial " << trial;

    const std::string next = version(99);
    ASSERT_TRUE(storeScoreFile(dir.path().string(), kName, next, systemFileOps()).stored());
    const Folder cleaned = look(dir);
    EXPECT_EQ(cleaned.named, next) << "trial " << trial;
    EXPECT_TRUE(cleaned.temporaries.empty())
        << "trial " << trial << ": left over " << cleaned.temporaries.front();
    removeBackups(dir);
}

TEST(ScoreFileCrash, KilledAtRandomMomentsTheNameHoldsACompleteFile) {
    TempDirectory dir;
    const std::string earlier = version(1);
    const std::string a = version(2);
    const std::string b = version(3);
    const std::set<std::string> complete = {earlier, a, b, version(99)};
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, 3000);
    int cutMidSave = 0;
    constexpr int kTrials = 200;
    for (int trial = 0; trial < kTrials; ++trial) {
        writeFile(dir.path() / kName, earlier);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Never outlives a test that stopped early.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(ready[0]);
            const char go = 'g';
            (void)!::write(ready[1], &go, 1);
            for (int n = 0; n < 100000; ++n) {
                storeScoreFile(dir.path().string(), kName, n % 2 ? a : b, systemFileOps());
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char go;
        ASSERT_EQ(::read(ready[0], &go, 1), 1);
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        cutMidSave += look(dir).temporaries.empty() ? 0 : 1;
        expectConsistentThenClean(dir, complete, trial);
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    // The kills must really have landed inside saves for the trials to mean anything.
    EXPECT_GT(cutMidSave, kTrials / 10) << cutMidSave << " of " << kTrials;
}

// Stops the process for good just before its `stopAt`-th file-system call.
class KillingFileOps : public FaultFileOps {
public:
    explicit KillingFileOps(int stopAt) : stopAt_(stopAt) {}
    int calls = 0;

protected:
    void before(Op) override {
        if (++calls == stopAt_) {
            ::kill(::getpid(), SIGKILL);
        }
    }

private:
    int stopAt_;
};

// Every point between two calls of a save, with hard links and with the copy that replaces
// them where a file system has none.
TEST(ScoreFileCrash, KilledBetweenAnyTwoCallsTheNameHoldsACompleteFile) {
    for (bool links : {true, false}) {
        SCOPED_TRACE(links ? "hard links" : "copies");
        TempDirectory dir;
        const std::string earlier = version(1);
        const std::string now = version(2);
        const std::set<std::string> complete = {earlier, now, version(99)};

        writeFile(dir.path() / kName, earlier);
        KillingFileOps dryRun(0);
        if (!links) {
            dryRun.failFrom(Op::Link, 1, EPERM);
        }
        ASSERT_TRUE(storeScoreFile(dir.path().string(), kName, now, dryRun).stored());
        const int callsInASave = dryRun.calls;
        ASSERT_GT(callsInASave, 8);
        removeBackups(dir);

        for (int stopAt = 1; stopAt <= callsInASave + 1; ++stopAt) {
            writeFile(dir.path() / kName, earlier);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                KillingFileOps files(stopAt);
                if (!links) {
                    files.failFrom(Op::Link, 1, EPERM);
                }
                const bool stored = storeScoreFile(dir.path().string(), kName, now, files).stored();
                ::_exit(stored ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (stopAt <= callsInASave) {
                EXPECT_TRUE(WIFSIGNALED(status)) << "call " << stopAt;
            } else {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            const Folder after = look(dir);
            // Before the rename the earlier file is there; from it on, the new one.
            EXPECT_TRUE(after.named == earlier || after.named == now) << "call " << stopAt;
            expectConsistentThenClean(dir, complete, stopAt);
        }
    }
}

}  // namespace
}  // namespace talmiro::testing
