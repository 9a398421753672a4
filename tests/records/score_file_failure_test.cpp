#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "records/fault_file_ops.h"
#include "records/score_file.h"
#include "records/score_file_fixture.h"
#include "records/score_store.h"
#include "records/small_tmpfs.h"

namespace talmiro::testing {
namespace {

using Op = FaultFileOps::Op;

const std::string kAnnaLine1 =
    "!CANNA.KVL    03-15-1996    10:05:07      ANNAOPC       OVERALL SCORES FOR ANNA:  4";
// A complete file of an earlier save of the same student.
const std::string kEarlier = expectedScoreFile(
    "!CANNA.KVL    03-14-1996    09:00:00      ANNAOPC       OVERALL SCORES FOR ANNA:  1");

std::string errorLine(int code, int pgmStep) {
    return "Error" + numberText(code) + "  at pgm-ctr:" + numberText(pgmStep) + " ";
}

int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

struct ScoreFileFailureTest : ScoreFileTest {
    ScoreFileFailureTest() { login("ANNA", "OPC", 4); }

    // The failure ended the program with the error line on the screen and the error stream and
    // the display closed; saving never returned, so nothing can count the scores as saved.
    void expectRunError(FileOps& files, int code, int pgmStep) {
        EXPECT_EQ(saveExpectingError(files), exit_status::kRunError);
        EXPECT_EQ(errors.str(), errorLine(code, pgmStep) + "\n");
        // On the screen the line's closing blank is one more blank of the row it ends.
        const std::string shown = errorLine(code, pgmStep);
        EXPECT_NE(hc.screen().find(shown.substr(0, shown.size() - 1) + "\n"), std::string::npos);
        EXPECT_TRUE(hc.platform.closed());
    }
};

// One table gives the code a save ends with and the words every place shows for the same
// failure (the folder check, the report, the server's answer to an upload).
TEST(ScoreFileErrors, OneTableFromErrnoToTheProgramsCodesAndWords) {
    struct Case {
        int errnoValue;
        int code;       // writing, syncing, closing
        int entryCode;  // creating, linking, renaming
        const char* words;
    };
    const Case cases[] = {
        {ENOENT, 76, 76, "the folder does not exist"}, {ENOTDIR, 76, 76, "it is not a folder"},
        {EMFILE, 67, 67, "too many open files"},       {ENFILE, 67, 67, "too many open files"},
        {EACCES, 75, 75, "permission denied"},         {EPERM, 75, 75, "permission denied"},
        {EISDIR, 75, 75, "a folder has that name"},    {ENOSPC, 61, 75, "the disk is full"},
        {EDQUOT, 61, 75, "the disk is full"},          {EFBIG, 61, 61, "the disk is full"},
        {EROFS, 70, 70, "read-only file system"},      {EIO, 72, 72, "a disk error"},
        {ENXIO, 57, 57, "the device failed"},          {ENOMEDIUM, 71, 71, "no disk in the drive"},
        {EBADF, 51, 51, "Bad file descriptor"},  // unknown here: the system's own words
        {EINVAL, 51, 51, "Invalid argument"},          {ENAMETOOLONG, 51, 51, "File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errnoValue);
        EXPECT_EQ(fileErrorCode(c.errnoValue), c.code);
        EXPECT_EQ(entryErrorCode(c.errnoValue), c.entryCode);
        EXPECT_EQ(systemErrorWords(c.errnoValue), c.words);
    }
    EXPECT_EQ(fileErrorCode(0), 51);
    // A failure without an errno value takes the words of its code's first cause.
    EXPECT_EQ(fileErrorWords(file_error::DiskFull), "the disk is full");
    EXPECT_EQ(fileErrorWords(file_error::General), "the file system failed");
}

// A failed store says what happened in the table's words, with the code and the step.
TEST(ScoreFileErrors, AStoreFailureIsToldInTheTablesWords) {
    TempDirectory dir;
    struct Case {
        Op op;
        int errnoValue;
        const char* problem;
    };
    const Case cases[] = {
        {Op::Create, ENOSPC, "the disk is full (error 75 at 500)"},
        {Op::Write, EIO, "a disk error (error 72 at 510)"},
        {Op::Rename, EACCES, "permission denied (error 75 at 530)"},
    };
    for (const Case& c : cases) {
        FaultFileOps files;
        files.failAt(c.op, 1, c.errnoValue);
        const StoreResult result = storeScoreFile(".", "!CANNA.KVL", "NEW", files);
        ASSERT_FALSE(result.stored());
        EXPECT_EQ(result.problem(), c.problem);
    }
    FaultFileOps takesNothing;
    takesNothing.shortWriteAt(1, 0);
    EXPECT_EQ(storeScoreFile(".", "!CANNA.KVL", "NEW", takesNothing).problem(),
              "the disk is full (error 61 at 510)");
}

// Every call of a save that can fail, failing: the error line names the step, and the folder is
// left exactly as it was (the earlier file unchanged, no temporary file, no backup) with no
// descriptor left open.
TEST_F(ScoreFileFailureTest, InjectedFailuresOfEveryStepLeaveTheEarlierFile) {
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
        {Op::Create, 1, ENOSPC, 75, step::ScoreFileCreate},  // a folder that takes no entry
        {Op::Create, 1, EDQUOT, 75, step::ScoreFileCreate},
        {Op::Write, 1, ENOSPC, 61, step::ScoreFileWrite},
        {Op::Write, 1, EDQUOT, 61, step::ScoreFileWrite},
        {Op::Write, 1, EIO, 72, step::ScoreFileWrite},
        {Op::Write, 1, EBADF, 51, step::ScoreFileWrite},
        {Op::Sync, 1, EIO, 72, step::ScoreFileSync},
        {Op::Sync, 1, ENOSPC, 61, step::ScoreFileSync},
        {Op::Close, 1, EIO, 72, step::ScoreFileClose},
        {Op::Close, 1, EDQUOT, 61, step::ScoreFileClose},
        {Op::Link, 1, ENOSPC, 75, step::ScoreFileClose},
        {Op::Link, 1, EIO, 72, step::ScoreFileClose},
        {Op::Link, 1, EACCES, 75, step::ScoreFileClose},
        {Op::Rename, 1, EIO, 72, step::ScoreFileClose},
        {Op::Rename, 1, EACCES, 75, step::ScoreFileClose},
        {Op::Rename, 1, EXDEV, 51, step::ScoreFileClose},
    };
    const int descriptors = openDescriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "op " << static_cast<int>(c.op) << " errno " << c.errnoValue);
        TempDirectory own;
        writeFile("!CANNA.KVL", kEarlier);
        HeadlessConsole fresh;
        std::ostringstream freshErrors;
        fresh.console.setErrorStream(&freshErrors);
        FaultFileOps files;
        files.failAt(c.op, c.nth, c.errnoValue);
        state.scoresSaved = false;
        try {
            saveScores(state.scoreRecord(), fresh.console, files);
            ADD_FAILURE() << "saving did not fail";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.exitStatus, exit_status::kRunError);
        }
        EXPECT_EQ(freshErrors.str(), errorLine(c.code, c.pgmStep) + "\n");
        EXPECT_TRUE(fresh.platform.closed());
        EXPECT_EQ(own.listing(), "!CANNA.KVL\n");
        EXPECT_EQ(fileContent(own.path() / "!CANNA.KVL"), kEarlier);
        EXPECT_EQ(openDescriptors(), descriptors);
    }
}

TEST_F(ScoreFileFailureTest, AFailureWithoutAnEarlierFileLeavesNothing) {
    for (Op op : {Op::Write, Op::Sync, Op::Close, Op::Rename}) {
        TempDirectory own;
        HeadlessConsole fresh;
        std::ostringstream freshErrors;
        fresh.console.setErrorStream(&freshErrors);
        FaultFileOps files;
        files.failAt(op, 1, EIO);
        EXPECT_THROW(saveScores(state.scoreRecord(), fresh.console, files), ProgramExit);
        EXPECT_EQ(own.listing(), "") << static_cast<int>(op);
    }
}

// After the rename the new file is in place and the earlier one is kept; a folder that then
// cannot be synced is still a failure to report, since the rename may not last.
TEST_F(ScoreFileFailureTest, AFolderThatCannotBeSyncedIsReportedWithTheNewFileInPlace) {
    writeFile("!CANNA.KVL", kEarlier);
    FaultFileOps files;
    files.failAt(Op::SyncFolder, 1, EIO);
    expectRunError(files, 72, step::ScoreFileSync);
    EXPECT_EQ(file("!CANNA.KVL"), expectedScoreFile(kAnnaLine1));
    EXPECT_EQ(file("!CANNA.KVL.~1~"), kEarlier);
}

TEST_F(ScoreFileFailureTest, AFileSystemThatCannotSyncStillSaves) {
    for (Op op : {Op::Sync, Op::SyncFolder}) {
        for (int refusal : {EINVAL, ENOTSUP}) {
            TempDirectory own;
            FaultFileOps files;
            files.failAt(op, 1, refusal);
            state.scoresSaved = false;
            EXPECT_EQ(saveScores(state.scoreRecord(), hc.console, files), SaveOutcome::Written);
            EXPECT_EQ(fileContent(own.path() / "!CANNA.KVL"), expectedScoreFile(kAnnaLine1));
        }
    }
}

TEST_F(ScoreFileFailureTest, InterruptedCallsAreRepeatedAndPartialWritesContinued) {
    writeFile("!CANNA.KVL", kEarlier);
    FaultFileOps files;
    files.failAt(Op::Create, 1, EINTR);
    files.failAt(Op::Write, 1, EINTR);
    files.shortWriteAt(2, 3);
    files.failAt(Op::Sync, 1, EINTR);
    files.failAt(Op::Close, 1, EINTR);  // Linux has released the descriptor all the same
    files.failAt(Op::Link, 1, EINTR);
    files.failAt(Op::Rename, 1, EINTR);
    files.failAt(Op::SyncFolder, 1, EINTR);
    EXPECT_EQ(saveScores(state.scoreRecord(), hc.console, files), SaveOutcome::Written);
    EXPECT_EQ(files.count(Op::Create), 2);
    EXPECT_EQ(files.count(Op::Write), 3);
    EXPECT_EQ(files.count(Op::Close), 1);
    EXPECT_EQ(file("!CANNA.KVL"), expectedScoreFile(kAnnaLine1));
    EXPECT_EQ(file("!CANNA.KVL.~1~"), kEarlier);
    EXPECT_TRUE(errors.str().empty());
}

TEST_F(ScoreFileFailureTest, AWriteThatTakesNothingIsADiskFull) {
    writeFile("!CANNA.KVL", kEarlier);
    FaultFileOps files;
    files.shortWriteAt(1, 100);
    files.limitWritesFrom(2, 0);
    expectRunError(files, 61, step::ScoreFileWrite);
    EXPECT_EQ(dir.listing(), "!CANNA.KVL\n");
    EXPECT_EQ(file("!CANNA.KVL"), kEarlier);
}

TEST_F(ScoreFileFailureTest, SyncComesBeforeTheFileIsPutInPlace) {
    writeFile("!CANNA.KVL", kEarlier);
    FaultFileOps files;
    files.failAt(Op::Sync, 1, EIO);
    expectRunError(files, 72, step::ScoreFileSync);
    EXPECT_EQ(files.count(Op::Link), 0);
    EXPECT_EQ(files.count(Op::Rename), 0);
    EXPECT_EQ(files.count(Op::Close), 1);
}

// Where hard links are refused (FAT, some network shares), the earlier file is kept as a copy,
// and it still never leaves its name before the new file takes it.
TEST_F(ScoreFileFailureTest, WithoutHardLinksTheBackupIsACopy) {
    writeFile("!CANNA.KVL", kEarlier);
    FaultFileOps files;
    files.failFrom(Op::Link, 1, EPERM);
    EXPECT_EQ(saveScores(state.scoreRecord(), hc.console, files), SaveOutcome::Written);
    EXPECT_EQ(dir.listing(), "!CANNA.KVL\n!CANNA.KVL.~1~\n");
    EXPECT_EQ(file("!CANNA.KVL"), expectedScoreFile(kAnnaLine1));
    EXPECT_EQ(file("!CANNA.KVL.~1~"), kEarlier);
}

TEST_F(ScoreFileFailureTest, AFailedCopyOfTheEarlierFileLeavesItAsItWas) {
    struct Case {
        Op op;
        int nth;
        int errnoValue;
        int code;
    };
    // The new file's create and write come first; the copy's read, create and write follow.
    const Case cases[] = {
        {Op::OpenRead, 1, EACCES, 75}, {Op::Read, 1, EIO, 72}, {Op::Create, 2, ENOSPC, 75},
        {Op::Write, 2, ENOSPC, 61},    {Op::Sync, 2, EIO, 72}, {Op::Close, 3, EIO, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        TempDirectory own;
        writeFile("!CANNA.KVL", kEarlier);
        HeadlessConsole fresh;
        std::ostringstream freshErrors;
        fresh.console.setErrorStream(&freshErrors);
        FaultFileOps files;
        files.failFrom(Op::Link, 1, EPERM);
        files.failAt(c.op, c.nth, c.errnoValue);
        EXPECT_THROW(saveScores(state.scoreRecord(), fresh.console, files), ProgramExit);
        EXPECT_EQ(freshErrors.str(), errorLine(c.code, step::ScoreFileClose) + "\n");
        EXPECT_EQ(own.listing(), "!CANNA.KVL\n");
        EXPECT_EQ(fileContent(own.path() / "!CANNA.KVL"), kEarlier);
    }
}

// --- Failures the real file system produces ---

TEST_F(ScoreFileFailureTest, ARemovedFolderIsAMissingDirectory) {
    ASSERT_EQ(::rmdir(dir.path().c_str()), 0);
    expectRunError(systemFileOps(), 76, step::ScoreFileCreate);
}

TEST_F(ScoreFileFailureTest, ADirectoryOfThatNameIsAccessDenied) {
    ASSERT_EQ(::mkdir("!CANNA.KVL", 0755), 0);
    expectRunError(systemFileOps(), 75, step::ScoreFileClose);
    EXPECT_EQ(dir.listing(), "!CANNA.KVL\n");
}

TEST_F(ScoreFileFailureTest, AReadOnlyFileOfThatNameIsAccessDenied) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits stop no write for root";
    }
    writeFile("!CANNA.KVL", kEarlier);
    ASSERT_EQ(::chmod("!CANNA.KVL", 0444), 0);
    expectRunError(systemFileOps(), 75, step::ScoreFileCreate);
    EXPECT_EQ(dir.listing(), "!CANNA.KVL\n");
    EXPECT_EQ(file("!CANNA.KVL"), kEarlier);
}

// The new file is created for real, but its descriptor leads to a device that is always full,
// as a full disk is: the kernel's own ENOSPC, and the temporary file taken away again.
TEST_F(ScoreFileFailureTest, AFullDeviceIsADiskFull) {
    struct FullDevice : FaultFileOps {
        int createNew(const std::string& path) override {
            const int fd = FaultFileOps::createNew(path);
            const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            if (fd >= 0 && full >= 0) {
                ::dup2(full, fd);
            }
            if (full >= 0) {
                ::close(full);
            }
            return fd;
        }
    };
    writeFile("!CANNA.KVL", kEarlier);
    FullDevice files;
    expectRunError(files, 61, step::ScoreFileWrite);
    ASSERT_EQ(files.created.size(), 1u);
    EXPECT_EQ(dir.listing(), "!CANNA.KVL\n");
    EXPECT_EQ(file("!CANNA.KVL"), kEarlier);
}

TEST_F(ScoreFileFailureTest, AFileSizeLimitLeavesTheEarlierFile) {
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
    writeFile("!CANNA.KVL", kEarlier);
    {
        Limit limit;
        expectRunError(systemFileOps(), 61, step::ScoreFileWrite);
    }
    EXPECT_EQ(dir.listing(), "!CANNA.KVL\n");
    EXPECT_EQ(file("!CANNA.KVL"), kEarlier);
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
    EXPECT_EQ(status, exit_status::kRunError);
    EXPECT_EQ(errors.str(), errorLine(67, step::ScoreFileCreate) + "\n");
}

// A real small file system: full to the last byte, out of entries, and read-only. Each time
// the earlier file stays as it was and nothing else is left in the folder.
TEST_F(ScoreFileFailureTest, ARealFullOrReadOnlyFileSystem) {
    struct Case {
        const char* what;
        const char* options;
        int code;
        int pgmStep;
    };
    const Case cases[] = {
        {"no byte left", "size=64k", 61, step::ScoreFileWrite},
        {"no entry left", "size=1m,nr_inodes=3", 75, step::ScoreFileCreate},
        {"read-only", "size=64k", 70, step::ScoreFileCreate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallTmpfs fs(c.options);
        if (!fs.mounted()) {
            GTEST_SKIP() << fs.why();
        }
        const std::string folder = fs.path();
        writeFile(folder + "/!CANNA.KVL", kEarlier);
        const std::string what = c.what;
        if (what == "no byte left") {
            fs.fill();
        } else if (what == "no entry left") {
            // The root folder, the earlier file and this one use up the three inodes.
            writeFile(folder + "/other", "x");
        } else {
            ASSERT_TRUE(fs.remountReadOnly());
        }
        const std::string before = TempDirectory::listingOf(folder);
        HeadlessConsole fresh;
        std::ostringstream freshErrors;
        fresh.console.setErrorStream(&freshErrors);
        state.scoresSaved = false;
        EXPECT_THROW(saveScores(state.scoreRecord(), fresh.console, systemFileOps(), folder),
                     ProgramExit);
        EXPECT_EQ(freshErrors.str(), errorLine(c.code, c.pgmStep) + "\n");
        EXPECT_EQ(TempDirectory::listingOf(folder), before);
        EXPECT_EQ(fileContent(folder + "/!CANNA.KVL"), kEarlier);
    }
}

}  // namespace
}  // namespace talmiro::testing
