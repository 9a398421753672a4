#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "records/fault_file_ops.h"
#include "records/score_file.h"
#include "records/score_file_fixture.h"

namespace talmiro::testing {
namespace {

using Op = FaultFileOps::Op;

const std::string kAnnaLine1 =
    "!CANNA.KVL    03-15-1996    10:05:07      ANNAOPC       OVERALL SCORES FOR ANNA:  4";

std::string errorLine(int code, int pgmStep) {
    return "Error" + numberText(code) + "  at pgm-ctr:" + numberText(pgmStep) + " ";
}

struct ScoreFileFailureTest : ScoreFileTest {
    ScoreFileFailureTest() { login("ANNA", "OPC", 4); }

    // The failure ended the program with the error line on the screen and the error stream and
    // the display closed; saving never returned, so nothing can count the scores as saved.
    void expectRunError(FileOps& files, int code, int pgmStep) {
        EXPECT_EQ(saveExpectingError(files), kRunErrorExitStatus);
        EXPECT_EQ(errors.str(), errorLine(code, pgmStep) + "\n");
        // On the screen the line's closing blank is one more blank of the row it ends.
        const std::string shown = errorLine(code, pgmStep);
        EXPECT_NE(hc.screen().find(shown.substr(0, shown.size() - 1) + "\n"), std::string::npos);
        EXPECT_TRUE(hc.platform.closed());
    }
};

TEST(ScoreFileErrors, OneTableFromErrnoToTheProgramsCodes) {
    struct Case {
        int errnoValue;
        int code;
    };
    const Case cases[] = {
        {ENOENT, 76}, {ENOTDIR, 76},   {EMFILE, 67}, {ENFILE, 67}, {EACCES, 75},       {EPERM, 75},
        {EISDIR, 75}, {ENOSPC, 61},    {EDQUOT, 61}, {EFBIG, 61},  {EROFS, 70},        {EIO, 72},
        {ENXIO, 57},  {ENOMEDIUM, 71}, {EBADF, 51},  {EINVAL, 51}, {ENAMETOOLONG, 51}, {0, 51},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileErrorCode(c.errnoValue), c.code) << c.errnoValue;
    }
}

TEST_F(ScoreFileFailureTest, InjectedFailuresOfEveryStepAreReported) {
    struct Case {
        Op op;
        int nth;
        int errnoValue;
        int code;
        int pgmStep;
    };
    const Case cases[] = {
        {Op::Create, 1, ENOENT, 76, step::ScoreFileCreate},
        {Op::Create, 1, ENOTDIR, 76, step::ScoreFileCreate},
        {Op::Create, 1, EMFILE, 67, step::ScoreFileCreate},
        {Op::Create, 1, ENFILE, 67, step::ScoreFileCreate},
        {Op::Create, 1, EACCES, 75, step::ScoreFileCreate},
        {Op::Create, 1, EPERM, 75, step::ScoreFileCreate},
        {Op::Create, 1, EROFS, 70, step::ScoreFileCreate},
        {Op::Create, 1, EINVAL, 51, step::ScoreFileCreate},
        {Op::Write, 1, ENOSPC, 61, step::ScoreFileWrite},
        {Op::Write, 40, EDQUOT, 61, step::ScoreFileWrite},
        {Op::Write, 7, EIO, 72, step::ScoreFileWrite},
        {Op::Write, 3, EBADF, 51, step::ScoreFileWrite},
        {Op::Sync, 1, EIO, 72, step::ScoreFileSync},
        {Op::Sync, 1, ENOSPC, 61, step::ScoreFileSync},
        {Op::Close, 1, EIO, 72, step::ScoreFileClose},
        {Op::Close, 1, EDQUOT, 61, step::ScoreFileClose},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "op " << static_cast<int>(c.op) << " errno " << c.errnoValue);
        TempDirectory own;
        HeadlessConsole fresh;
        std::ostringstream freshErrors;
        fresh.console.setErrorStream(&freshErrors);
        FaultFileOps files;
        files.failAt(c.op, c.nth, c.errnoValue);
        try {
            saveScores(state.scoreRecord(), fresh.console, files);
            ADD_FAILURE() << "saving did not fail";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.exitStatus, kRunErrorExitStatus);
        }
        EXPECT_EQ(freshErrors.str(), errorLine(c.code, c.pgmStep) + "\n");
        EXPECT_TRUE(fresh.platform.closed());
        // The file is never left open, and what was written before the failure stays.
        EXPECT_EQ(files.closes, c.op == Op::Create ? 0 : 1);
        const std::string content = fileContent(own.path() / "!CANNA.KVL");
        if (c.op == Op::Create) {
            EXPECT_EQ(content, "<missing>");
        } else if (c.op == Op::Write) {
            EXPECT_LT(content.size(), expectedScoreFile(kAnnaLine1).size());
            EXPECT_EQ(content, expectedScoreFile(kAnnaLine1).substr(0, content.size()));
        } else {
            EXPECT_EQ(content, expectedScoreFile(kAnnaLine1));
        }
    }
}

TEST_F(ScoreFileFailureTest, AFileSystemThatCannotSyncStillSaves) {
    for (int refusal : {EINVAL, ENOTSUP}) {
        TempDirectory own;
        FaultFileOps files;
        files.failAt(Op::Sync, 1, refusal);
        EXPECT_EQ(saveScores(state.scoreRecord(), hc.console, files), SaveOutcome::Written);
        EXPECT_EQ(fileContent(own.path() / "!CANNA.KVL"), expectedScoreFile(kAnnaLine1));
    }
}

TEST_F(ScoreFileFailureTest, InterruptedCallsAreRepeatedAndPartialWritesContinued) {
    FaultFileOps files;
    files.failAt(Op::Create, 1, EINTR);
    files.failAt(Op::Write, 2, EINTR);
    files.shortWriteAt(5, 3);
    files.failAt(Op::Sync, 1, EINTR);
    files.failAt(Op::Close, 1, EINTR);  // Linux has released the descriptor all the same
    EXPECT_EQ(saveScores(state.scoreRecord(), hc.console, files), SaveOutcome::Written);
    EXPECT_EQ(files.creates, 2);
    EXPECT_EQ(files.syncs, 2);
    EXPECT_EQ(files.closes, 1);
    EXPECT_EQ(file("!CANNA.KVL"), expectedScoreFile(kAnnaLine1));
    EXPECT_TRUE(errors.str().empty());
}

TEST_F(ScoreFileFailureTest, AWriteThatTakesNothingIsADiskFull) {
    FaultFileOps files;
    files.limitWritesFrom(10, 0);
    expectRunError(files, 61, step::ScoreFileWrite);
    const std::string content = file("!CANNA.KVL");
    EXPECT_EQ(content, expectedScoreFile(kAnnaLine1).substr(0, content.size()));
}

TEST_F(ScoreFileFailureTest, SyncComesBeforeClose) {
    FaultFileOps files;
    files.failAt(Op::Sync, 1, EIO);
    expectRunError(files, 72, step::ScoreFileSync);
    EXPECT_EQ(files.syncs, 1);
    EXPECT_EQ(files.closes, 1);
}

// --- Failures the real file system produces ---

TEST_F(ScoreFileFailureTest, ARemovedCurrentDirectoryIsAMissingDirectory) {
    ASSERT_EQ(::rmdir(dir.path().c_str()), 0);
    expectRunError(systemFileOps(), 76, step::ScoreFileCreate);
}

TEST_F(ScoreFileFailureTest, ADirectoryOfThatNameIsAccessDenied) {
    ASSERT_EQ(::mkdir("!CANNA.KVL", 0755), 0);
    expectRunError(systemFileOps(), 75, step::ScoreFileCreate);
}

TEST_F(ScoreFileFailureTest, AReadOnlyFileOfThatNameIsAccessDenied) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits stop no write for root";
    }
    writeFile("!CANNA.KVL", "OLD");
    ASSERT_EQ(::chmod("!CANNA.KVL", 0444), 0);
    expectRunError(systemFileOps(), 75, step::ScoreFileCreate);
    EXPECT_EQ(file("!CANNA.KVL"), "OLD");
}

TEST_F(ScoreFileFailureTest, AFullDeviceIsADiskFull) {
    // The name leads to a device that is always full, as a full disk is.
    ASSERT_EQ(::symlink("/dev/full", "!CANNA.KVL"), 0);
    expectRunError(systemFileOps(), 61, step::ScoreFileWrite);
}

TEST_F(ScoreFileFailureTest, AFileSizeLimitKeepsWhatWasWritten) {
    // The limit makes the kernel cut one write short and refuse the next, as a filling disk
    // does.
    struct Limit {
        rlimit old{};
        void (*oldHandler)(int);
        Limit() : oldHandler(std::signal(SIGXFSZ, SIG_IGN)) {
            ::getrlimit(RLIMIT_FSIZE, &old);
            rlimit small = old;
            small.rlim_cur = 100;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        ~Limit() {
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        }
    };
    {
        Limit limit;
        expectRunError(systemFileOps(), 61, step::ScoreFileWrite);
    }
    EXPECT_EQ(file("!CANNA.KVL"), expectedScoreFile(kAnnaLine1).substr(0, 100));
}

TEST_F(ScoreFileFailureTest, NoFreeDescriptorIsTooManyFiles) {
    // Lower the limit to the lowest free descriptor, so that none is left below it.
    const int lowest = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &small), 0);
    int status = 0;
    try {
        saveScores(state.scoreRecord(), hc.console, systemFileOps());
    } catch (const ProgramExit& exit) {
        status = exit.exitStatus;
    }
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(status, kRunErrorExitStatus);
    EXPECT_EQ(errors.str(), errorLine(67, step::ScoreFileCreate) + "\n");
}

}  // namespace
}  // namespace talmiro::testing
