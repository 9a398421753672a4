// What only the embedded engine does: its file on the server's disk, kept from other users,
// copied consistently while in use, and a file that is no database refused at the start.
#include "server/storage/sqlite_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "records/temp_directory.h"

namespace talmiro {
namespace {

using storage::Connection;

// The first half creates a database and looks at the file left on disk; the second offers a plain
// text file under the same kind of name and expects it refused with its bytes untouched.
TEST(SqliteDatabase, TheFileIsTheOwnersOnlyAndAFileThatIsNoDatabaseIsRefused) {
    testing::TempDirectory folder;
    auto opened = storage::openSqliteDatabase("school.db");
    ASSERT_TRUE(opened.database) << opened.problem;
    // SQLite can leave a new file empty until something is written, so the table gives
    // looksLikeSqliteFile a header to recognise below.
    opened.database->write([](Connection& c) { c.executeScript("CREATE TABLE t (x BIGINT)"); });
    struct stat info {};
    ASSERT_EQ(::stat("school.db", &info), 0);
    // The mask drops the file type bits: a regular file of mode 0100600 gives 0600, and one more
    // bit for group or others fails the test.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(storage::looksLikeSqliteFile("school.db"));

    testing::writeFile("notes.db", "these are a teacher's notes, not a database\n");
    EXPECT_FALSE(storage::looksLikeSqliteFile("notes.db"));
    const auto refused = storage::openSqliteDatabase("notes.db");
    EXPECT_FALSE(refused.database);
    // rfind from position 0 can match only at the start, so this fixes our own prefix and leaves
    // the engine's wording after it open.
    EXPECT_EQ(refused.problem.rfind("talmiro: cannot open the database notes.db: ", 0), 0u)
        << refused.problem;
    EXPECT_EQ(refused.problem.find('\n'), std::string::npos);
    EXPECT_EQ(testing::fileContent("notes.db"), "these are a teacher's notes, not a database\n");
}

TEST(SqliteDatabase, ABackupTakenWhileWritersRunIsWholeAndOpens) {
    testing::TempDirectory folder;
    auto opened = storage::openSqliteDatabase("school.db");
    ASSERT_TRUE(opened.database) << opened.problem;
    auto& database = *opened.database;
    // Two tables written in one transaction each time: a torn copy would show them apart.
    database.write([](Connection& c) {
        c.executeScript("CREATE TABLE a (n BIGINT); CREATE TABLE b (n BIGINT)");
    });
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (std::int64_t n = 0; !stop; ++n) {
            database.write([n](Connection& c) {
                c.execute("INSERT INTO a (n) VALUES (?1)", {n});
                c.execute("INSERT INTO b (n) VALUES (?1)", {n});
            });
        }
    });
    // Gives the writer time to commit some rows, so that the copy is made amid writes and the
    // count below is above zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string problem = database.backupTo("copy.db");
    // The writer is stopped and joined before the next ASSERT: a failed ASSERT returns from the
    // test, and destroying a thread still joinable ends the whole process.
    stop = true;
    writer.join();
    ASSERT_EQ(problem, "");
    EXPECT_FALSE(std::filesystem::exists("copy.db.partial"));
    auto copy = storage::openSqliteDatabase("copy.db");
    ASSERT_TRUE(copy.database) << copy.problem;
    copy.database->read([](Connection& c) {
        const auto a = c.query("SELECT count(*) FROM a").at(0).integer(0);
        EXPECT_GT(a, 0);
        // Each transaction adds one row to a and one to b, so 120 rows in a need 120 in b; 121
        // against 120 would mean half a transaction was copied.
        EXPECT_EQ(c.query("SELECT count(*) FROM b").at(0).integer(0), a);
        EXPECT_EQ(c.query("PRAGMA integrity_check").at(0).text(0), "ok");
    });
}

}  // namespace
}  // namespace talmiro
