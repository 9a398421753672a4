// What the server relies on from any storage engine: values kept exactly, transactions whole or
// not at all, writers that never lose each other's changes, and migrations applied once.
#include "server/storage/database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

#include "records/temp_directory.h"
#include "server/storage/engines.h"
#include "server/storage/migrations.h"

namespace talmiro {
namespace {

using storage::Bytes;
using storage::Connection;
using storage::Database;
using storage::DatabaseError;
using storage::Value;

// Each test runs once per engine in enginesUnderTest(), so its SQL must be understood by all of
// them; what differs, such as the type for bytes, goes through placeholders.
class DatabaseTest : public ::testing::TestWithParam<testing::EngineUnderTest> {
protected:
    void SetUp() override {
        std::string problem;
        database_ = GetParam().make(folder_.path().string(), problem);
        // An engine that cannot be opened here skips its tests with the reason instead of failing
        // them.
        if (!database_) {
            GTEST_SKIP() << GetParam().name << ": " << problem;
        }
    }

    // A further handle on the same data as database_, as a second server process would have: the
    // counter test creates its table through one and updates it through the other. Since this
    // returns a value it can only use EXPECT, so callers check for null themselves.
    std::unique_ptr<Database> another() {
        std::string problem;
        auto database = GetParam().make(folder_.path().string(), problem);
        EXPECT_TRUE(database) << problem;
        return database;
    }

    // Declared before database_ because members are destroyed in reverse order: the database is
    // closed before its folder goes.
    testing::TempDirectory folder_;
    std::unique_ptr<Database> database_;
};

// Neither statement can be applied twice, so a repeated migration shows up as an error. The
// default in the second lets it add a NOT NULL column to a table that already has rows.
const std::vector<storage::Migration> kTwoVersions = {
    {1, "CREATE TABLE things (id {id}, name TEXT NOT NULL UNIQUE, body {bytes})"},
    {2, "ALTER TABLE things ADD COLUMN size BIGINT NOT NULL DEFAULT 0"},
};

TEST_P(DatabaseTest, KeepsEveryKindOfValueExactly) {
    // The table is made outside the migrations, so {bytes} has to be turned into the engine's own
    // type by hand.
    database_->write([](Connection& c) {
        c.executeScript(
            "CREATE TABLE kept (n BIGINT PRIMARY KEY, number BIGINT, words TEXT, body " +
            storage::spelledFor(c.engine(), "{bytes}") + ")");
    });
    // Row 1 has the smallest integer and bytes that are no valid UTF-8; the explicit length of 4
    // keeps what follows the NUL. Row 2 has empty values that must not come back as NULL, row 3
    // has real NULLs, and row 4 has text with both styles of placeholder and 70000 zero bytes.
    const std::vector<std::vector<Value>> rows = {
        {std::int64_t{1}, std::numeric_limits<std::int64_t>::min(), std::string("É é ß"),
         Bytes{std::string("a\0b\xff", 4)}},
        {std::int64_t{2}, std::numeric_limits<std::int64_t>::max(), std::string(""), Bytes{""}},
        {std::int64_t{3}, std::monostate{}, std::monostate{}, std::monostate{}},
        {std::int64_t{4}, std::int64_t{0}, std::string("it's \"quoted\"; ?1 $1"),
         Bytes{std::string(70000, '\0')}},
    };
    database_->write([&](Connection& c) {
        for (const auto& row : rows) {
            c.execute("INSERT INTO kept (n, number, words, body) VALUES (?1, ?2, ?3, ?4)", row);
        }
    });
    database_->read([&](Connection& c) {
        // Ordered by n, so that row r found is row r written.
        const auto found = c.query("SELECT n, number, words, body FROM kept ORDER BY n");
        ASSERT_EQ(found.size(), rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t column = 0; column < rows[r].size(); ++column) {
                // Comparing variants compares the kind first, so an empty text read back as NULL,
                // or bytes read back as text, fails here.
                EXPECT_EQ(found[r].value(column), rows[r][column])
                    << "row " << r << ", column " << column;
            }
        }
    });
}

// One statement run for many sets of parameters (more than one pipeline's worth on an engine
// that sends them together): each run's own rows in order, a NULL where later runs give numbers,
// and a failing run failing the whole write, after which the engine is as usable as before.
TEST_P(DatabaseTest, AStatementRunForManyParameterSetsGivesEachRunsRowsInOrder) {
    storage::migrate(*database_, kTwoVersions, nullptr);
    constexpr int kRuns = 300;
    std::vector<std::vector<Value>> sets;
    for (int i = 0; i < kRuns; ++i) {
        // Every tenth a name taken before in this same statement: no row for it.
        const std::string name = "name " + std::to_string(i % 10 == 9 ? i - 1 : i);
        // Run 9 repeats "name 8" and run 19 repeats "name 18". The body starts with a NUL, so its
        // length is given explicitly, and only run 0 passes NULL as its size.
        sets.push_back({name, Bytes{std::string("\0body ", 6) + std::to_string(i)},
                        i == 0 ? Value{} : Value{std::int64_t{i}}});
    }
    std::vector<std::vector<storage::Row>> returned;
    database_->write([&](Connection& c) {
        // No parameter sets means no runs and an empty result, not one run without parameters.
        EXPECT_TRUE(c.queryEach("SELECT 1", {}).empty());
        // A run that meets a taken name inserts nothing and so returns nothing, but keeps its
        // place in the result. The coalesce is needed because size is NOT NULL, and an explicit
        // NULL would not take the column's default.
        returned = c.queryEach(
            "INSERT INTO things (name, body, size) VALUES (?1, ?2, coalesce(?3, -1)) "
            "ON CONFLICT (name) DO NOTHING RETURNING id, size",
            sets);
    });
    ASSERT_EQ(returned.size(), static_cast<std::size_t>(kRuns));
    database_->read([&](Connection& c) {
        for (int i = 0; i < kRuns; ++i) {
            const auto& rows = returned[static_cast<std::size_t>(i)];
            if (i % 10 == 9) {
                EXPECT_TRUE(rows.empty()) << "run " << i;
                continue;
            }
            ASSERT_EQ(rows.size(), 1u) << "run " << i;
            // The size returned is the run's own number, with -1 for the NULL of run 0, so results
            // handed to the wrong run are noticed. The id is then used to read back the name and
            // body stored by that same run.
            EXPECT_EQ(rows[0].integer(1), i == 0 ? -1 : i);
            const auto kept =
                c.query("SELECT name, body FROM things WHERE id = ?1", {rows[0].integer(0)});
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].value(0), sets[static_cast<std::size_t>(i)][0]);
            EXPECT_EQ(kept[0].value(1), sets[static_cast<std::size_t>(i)][1]);
        }
    });
    try {
        database_->write([&](Connection& c) {
            // "name 5" was stored above, so the second of the three sets fails: one set comes
            // before the failure and one after it.
            c.queryEach("INSERT INTO things (name) VALUES (?1)",
                        {{std::string("new")}, {std::string("name 5")}, {std::string("after")}});
        });
        ADD_FAILURE() << "a second row of one unique name was taken";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::conflict) << error.what();
    }
    for (int again = 0; again < 20; ++again) {  // every pooled connection still usable
        database_->write([&](Connection& c) {
            // The indexes pick the first run, its first row and its first column. Zero means that
            // "new", inserted before the failing set, was undone as well.
            EXPECT_EQ(c.queryEach("SELECT count(*) FROM things WHERE name IN (?1, ?2)",
                                  {{std::string("new"), std::string("after")}})
                          .at(0)
                          .at(0)
                          .integer(0),
                      0);
        });
    }
}

TEST_P(DatabaseTest, AWriteThatThrowsLeavesNothingAndTheErrorGoesOn) {
    storage::migrate(*database_, kTwoVersions, nullptr);
    // The exception has to reach the caller with its own type, not wrapped in a DatabaseError.
    EXPECT_THROW(database_->write([](Connection& c) {
        c.execute("INSERT INTO things (name) VALUES ('kept for a moment')");
        throw std::runtime_error("the upload was refused half-way");
    }),
                 std::runtime_error);
    try {
        // The first insert succeeds and the second breaks the UNIQUE rule on name; the failure has
        // to take the first one with it.
        database_->write([](Connection& c) {
            c.execute("INSERT INTO things (name) VALUES ('twice')");
            c.execute("INSERT INTO things (name) VALUES ('twice')");
        });
        ADD_FAILURE() << "a second row of one unique name was taken";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::conflict) << error.what();
    }
    // One count covers both writes: neither 'kept for a moment' nor 'twice' may be there.
    database_->read([](Connection& c) {
        EXPECT_EQ(c.query("SELECT count(*) FROM things").at(0).integer(0), 0);
    });
}

TEST_P(DatabaseTest, WritersFromManyThreadsAndConnectionsLoseNoChange) {
    database_->write([](Connection& c) {
        c.executeScript(
            "CREATE TABLE counter (total BIGINT NOT NULL); "
            "INSERT INTO counter (total) VALUES (0)");
    });
    auto second = another();
    ASSERT_TRUE(second);
    constexpr int kThreads = 8;
    constexpr int kEach = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Even threads share one Database and odd threads the other, so writers compete both
        // within a handle and between two. Both outlive the threads, which are joined below.
        Database& through = t % 2 == 0 ? *database_ : *second;
        threads.emplace_back([&through] {
            for (int i = 0; i < kEach; ++i) {
                // Read, then write what was read plus one: lost unless writers are serialised.
                through.write([](Connection& c) {
                    // If two writers both read 7, both would store 8 and one change would be gone.
                    // The read and the update therefore sit in one write, and the total must come
                    // to 8 * 40 = 320.
                    const std::int64_t total =
                        c.query("SELECT total FROM counter").at(0).integer(0);
                    c.execute("UPDATE counter SET total = ?1", {total + 1});
                });
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    database_->read([](Connection& c) {
        EXPECT_EQ(c.query("SELECT total FROM counter").at(0).integer(0), kThreads * kEach);
    });
}

TEST_P(DatabaseTest, MigrationsRunOnceInOrderAndANewerDatabaseIsRefused) {
    std::vector<int> copies;
    // Stands in for the copy made before a migration: it notes the version it is called with, and
    // its empty string lets the migration go on.
    const auto copy = [&](int from) {
        copies.push_back(from);
        return std::string();
    };
    const auto first = storage::migrate(*database_, {kTwoVersions[0]}, copy);
    EXPECT_TRUE(first.ok()) << first.problem;
    EXPECT_EQ(first.from, 0);
    EXPECT_EQ(first.to, 1);
    EXPECT_TRUE(copies.empty()) << "a new, empty database needs no copy";

    // These two rows are made at version 1, so the second migration has existing data to change.
    // Only the order of their ids is checked, not their values.
    const auto ids = [&] {
        std::vector<std::int64_t> made;
        database_->write([&](Connection& c) {
            for (const char* name : {"a", "b"}) {
                made.push_back(c.query("INSERT INTO things (name) VALUES (?1) RETURNING id",
                                       {std::string(name)})
                                   .at(0)
                                   .integer(0));
            }
        });
        return made;
    }();
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_LT(ids[0], ids[1]);

    const auto second = storage::migrate(*database_, kTwoVersions, copy);
    EXPECT_TRUE(second.ok()) << second.problem;
    EXPECT_EQ(second.from, 1);
    EXPECT_EQ(second.to, 2);
    // The callback ran once, with the version the database had before the migration.
    EXPECT_EQ(copies, std::vector<int>{1});
    // Both rows made before the column existed now have its default.
    database_->read([](Connection& c) {
        EXPECT_EQ(c.query("SELECT count(*) FROM things WHERE size = 0").at(0).integer(0), 2);
    });

    const auto again = storage::migrate(*database_, kTwoVersions, copy);
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(again.from, 2);
    EXPECT_EQ(copies.size(), 1u) << "nothing to migrate, nothing to copy";

    // A program that knows only version 1 meets a database at version 2: the refusal comes back in
    // the outcome, not as an exception.
    const auto older = storage::migrate(*database_, {kTwoVersions[0]}, copy);
    EXPECT_FALSE(older.ok());
    EXPECT_NE(older.problem.find("schema version 2, newer than this program's 1"),
              std::string::npos)
        << older.problem;
    database_->read([](Connection& c) {
        EXPECT_EQ(storage::schemaVersion(c), 2) << "a refused database is left as it was";
    });
}

TEST_P(DatabaseTest, ServersStartingTogetherApplyEachMigrationOnce) {
    std::vector<std::unique_ptr<Database>> servers;
    for (int i = 0; i < 4; ++i) {
        servers.push_back(another());
        ASSERT_TRUE(servers.back());
    }
    // A migration that fails when applied twice: the second CREATE of one table.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (auto& server : servers) {
        // The pointer is copied into each lambda, so a thread does not depend on the loop
        // variable, which has moved on by the time it runs.
        threads.emplace_back([&, raw = server.get()] {
            // An exception that leaves a thread's function ends the whole process, so a
            // DatabaseError is caught here and counted.
            try {
                if (!storage::migrate(*raw, kTwoVersions, nullptr).ok()) {
                    ++failures;
                }
            } catch (const DatabaseError&) {
                ++failures;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Whichever server comes first applies the migrations; the others must find them done and
    // still report success.
    EXPECT_EQ(failures.load(), 0);
    database_->read([](Connection& c) { EXPECT_EQ(storage::schemaVersion(c), 2); });
}

// The engine's name becomes part of the test's name, so it must be unique and consist of
// characters GoogleTest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseTest, ::testing::ValuesIn(testing::enginesUnderTest()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talmiro
