// What only the PostgreSQL engine does: the URL read as libpq reads it and a password never taken
// from it, connections that break and come back, a server that restarts under its writers, and
// a transaction PostgreSQL ended that is never taken for committed.
#include "server/storage/postgres_database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "records/temp_directory.h"
#include "server/storage/engines.h"
#include "server/storage/test_postgres.h"

namespace talmiro {
namespace {

using storage::Connection;
using storage::Database;
using storage::DatabaseError;

class PostgresDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string problem;
        bool missing = false;
        server_ = testing::sharedTestPostgres(problem, missing);
        if (server_ == nullptr) {
            if (missing) {
                GTEST_SKIP() << problem;
            }
            FAIL() << "PostgreSQL did not start: " << problem;
        }
        url_ = server_->createDatabase(problem);
        ASSERT_FALSE(url_.empty()) << problem;
    }

    std::unique_ptr<Database> open(const std::string& url) {
        auto opening = storage::openPostgresDatabase(url);
        EXPECT_TRUE(opening.database) << opening.problem;
        return std::move(opening.database);
    }

    static DatabaseError::Kind kindOfFailure(const std::function<void()>& action) {
        try {
            action();
        } catch (const DatabaseError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "nothing failed";
        return DatabaseError::Kind::failed;
    }

    testing::TestPostgres* server_ = nullptr;
    std::string url_;
};

TEST_F(PostgresDatabaseTest, TheUrlIsReadAsLibpqReadsItAndAPasswordIsNeverTakenFromIt) {
    const std::string port = server_->base().substr(server_->base().rfind(':') + 1);
    const std::string name = url_.substr(url_.rfind('/') + 1);

    const auto opened = open(url_);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->location(), "postgresql://talmiro@127.0.0.1:" + port + "/" + name);
    EXPECT_EQ(opened->engine(), storage::Engine::postgresql);

    const struct {
        std::string url;
        std::string begins;
    } refused[] = {
        {"postgresql://talmiro:hunter2@127.0.0.1:" + port + "/" + name,
         "talmiro: the database URL carries a password"},
        {url_ + "?password=hunter2", "talmiro: the database URL carries a password"},
        {"postgresql://talmiro@127.0.0.1:" + port + "/" + name + "?hunter2=1",
         "talmiro: the database URL cannot be read"},
        // sslmode is honoured: this server takes no TLS, so a client that requires it gives up.
        {url_ + "?sslmode=require",
         "talmiro: cannot open the database postgresql://talmiro@127.0.0.1:" + port + "/" + name +
             ": "},
        // Nothing listens on port 1.
        {"postgresql://talmiro@127.0.0.1:1/" + name,
         "talmiro: cannot open the database postgresql://talmiro@127.0.0.1:1/" + name + ": "},
    };
    for (const auto& c : refused) {
        const auto opening = storage::openPostgresDatabase(c.url);
        EXPECT_FALSE(opening.database) << c.url;
        EXPECT_EQ(opening.problem.rfind(c.begins, 0), 0u) << opening.problem;
        EXPECT_EQ(opening.problem.find('\n'), std::string::npos) << opening.problem;
        EXPECT_EQ(opening.problem.find("hunter2"), std::string::npos) << opening.problem;
    }
    EXPECT_TRUE(storage::openPostgresDatabase(url_ + "?sslmode=disable").database);

    // The password comes from the file PGPASSFILE names: without it, no way in.
    const std::string passes = testing::testPassFile();
    testing::TempDirectory folder;
    testing::writeFile("empty-pgpass", "");
    std::filesystem::permissions("empty-pgpass", std::filesystem::perms::owner_read);
    ::setenv("PGPASSFILE", (folder.path() / "empty-pgpass").c_str(), 1);
    const auto without = storage::openPostgresDatabase(url_);
    ::setenv("PGPASSFILE", passes.c_str(), 1);
    EXPECT_FALSE(without.database);
    EXPECT_NE(without.problem.find("password"), std::string::npos) << without.problem;
}

TEST_F(PostgresDatabaseTest, ABrokenConnectionIsDroppedAndTheNextTransactionConnectsAgain) {
    auto database = open(url_);
    ASSERT_TRUE(database);
    database->write([](Connection& c) { c.executeScript("CREATE TABLE t (n BIGINT)"); });

    // Cut in the middle of a write: unavailable, and nothing of it kept.
    EXPECT_EQ(kindOfFailure([&] {
                  database->write([](Connection& c) {
                      c.execute("INSERT INTO t (n) VALUES (1)");
                      c.query("SELECT pg_terminate_backend(pg_backend_pid())");
                  });
              }),
              DatabaseError::Kind::unavailable);
    database->write([](Connection& c) { c.execute("INSERT INTO t (n) VALUES (2)"); });

    // Cut while idle in the pool, by another server: the next transactions find them dead
    // before sending anything and connect again.
    std::vector<std::thread> holders;
    for (int i = 0; i < 4; ++i) {
        holders.emplace_back([&] {
            database->read(
                [](Connection&) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
        });
    }
    for (auto& holder : holders) {
        holder.join();
    }
    auto other = open(url_);
    ASSERT_TRUE(other);
    other->write([](Connection& c) {
        EXPECT_GE(c.query("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                          "datname = current_database() AND pid <> pg_backend_pid()")
                      .at(0)
                      .integer(0),
                  4);
    });
    for (int i = 0; i < 8; ++i) {
        database->write([](Connection& c) { c.execute("INSERT INTO t (n) VALUES (3)"); });
    }
    database->read([](Connection& c) {
        EXPECT_EQ(c.query("SELECT count(*) FROM t WHERE n = 1").at(0).integer(0), 0);
        EXPECT_EQ(c.query("SELECT count(*) FROM t").at(0).integer(0), 9);
    });
}

TEST_F(PostgresDatabaseTest, TooManyConnectionsIsUnavailableNotAFault) {
    std::string problem;
    const std::string limited = server_->createDatabase(problem, "CONNECTION LIMIT 1");
    ASSERT_FALSE(limited.empty()) << problem;
    auto database = open(limited);
    ASSERT_TRUE(database);
    // The one connection is in use by the write; the read inside it needs a second.
    EXPECT_EQ(kindOfFailure([&] {
                  database->write([&](Connection&) { database->read([](Connection&) {}); });
              }),
              DatabaseError::Kind::unavailable);
    database->read([](Connection& c) { EXPECT_EQ(c.query("SELECT 1").at(0).integer(0), 1); });
}

TEST_F(PostgresDatabaseTest, WorkThatCaughtAFailedStatementIsNotTakenForCommitted) {
    auto database = open(url_);
    ASSERT_TRUE(database);
    database->write([](Connection& c) {
        c.executeScript("CREATE TABLE names (name TEXT PRIMARY KEY)");
        c.execute("INSERT INTO names (name) VALUES ('MARIA')");
    });
    // PostgreSQL ends the whole transaction at the failed statement; a COMMIT then rolls back.
    EXPECT_EQ(kindOfFailure([&] {
                  database->write([](Connection& c) {
                      c.execute("INSERT INTO names (name) VALUES ('MARIANNE')");
                      try {
                          c.execute("INSERT INTO names (name) VALUES ('MARIA')");
                      } catch (const DatabaseError& error) {
                          EXPECT_EQ(error.kind(), DatabaseError::Kind::conflict);
                      }
                  });
              }),
              DatabaseError::Kind::failed);
    database->read([](Connection& c) {
        EXPECT_EQ(c.query("SELECT count(*) FROM names").at(0).integer(0), 1);
    });
}

TEST_F(PostgresDatabaseTest, TextWithANulByteIsRefusedNeverCutShort) {
    auto database = open(url_);
    ASSERT_TRUE(database);
    database->write([](Connection& c) { c.executeScript("CREATE TABLE t (words TEXT)"); });
    try {
        database->write([](Connection& c) {
            c.execute("INSERT INTO t (words) VALUES (?1)", {std::string("MARIA\0NNE", 10)});
        });
        ADD_FAILURE() << "text with a NUL byte was taken";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::failed);
        EXPECT_NE(std::string(error.what()).find("parameter 1 is text with a NUL byte"),
                  std::string::npos)
            << error.what();
    }
    database->read(
        [](Connection& c) { EXPECT_EQ(c.query("SELECT count(*) FROM t").at(0).integer(0), 0); });
}

TEST_F(PostgresDatabaseTest, ABackupIsLeftToPostgresqlsOwnToolsAndMakesNoFile) {
    auto database = open(url_);
    ASSERT_TRUE(database);
    testing::TempDirectory folder;
    const std::string problem = database->backupTo("school.backup");
    EXPECT_NE(problem.find("pg_dump"), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("school.backup"));
}

// Each connection keeps the statements it prepared, by their text and their parameters' types.
// What is kept must never answer differently from a statement prepared anew.
TEST_F(PostgresDatabaseTest, KeptStatementsAnswerAsNewOnesForEachKindOfParameter) {
    auto database = open(url_);
    ASSERT_TRUE(database);
    // One text, given a number, text, bytes and NULL in turn, twice over: kept for a number,
    // it would refuse the text (and kept for text, take the bytes for text) if the types were
    // not part of the key.
    const std::string text = "SELECT ?1 || ''";
    const struct {
        storage::Value parameter;
        storage::Value answer;
    } cases[] = {
        {std::int64_t{5}, std::string("5")},
        {std::string("MARIA"), std::string("MARIA")},
        {storage::Bytes{std::string("a\0b", 3)}, storage::Bytes{std::string("a\0b", 3)}},
        {std::monostate{}, std::monostate{}},
    };
    for (int round = 0; round < 2; ++round) {
        database->read([&](Connection& c) {
            for (std::size_t i = 0; i < std::size(cases); ++i) {
                EXPECT_EQ(c.query(text, {cases[i].parameter}).at(0).value(0), cases[i].answer)
                    << "case " << i << ", round " << round;
            }
        });
    }
    // Several hundred different statements on one connection: each answered right, and no
    // more than the bound of them kept on the server.
    database->read([](Connection& c) {
        for (int round = 0; round < 2; ++round) {
            for (int k = 0; k < 300; ++k) {
                EXPECT_EQ(c.query("SELECT ?1 + " + std::to_string(k), {std::int64_t{1000}})
                              .at(0)
                              .integer(0),
                          1000 + k);
            }
        }
        const auto kept = c.query("SELECT count(*) FROM pg_prepared_statements").at(0).integer(0);
        EXPECT_GE(kept, 100);
        EXPECT_LE(kept, 128);
    });
}

TEST_F(PostgresDatabaseTest, TheSameStatementOnTwoConnectionsWorksOnEach) {
    auto database = open(url_);
    ASSERT_TRUE(database);
    database->write([](Connection& c) {
        c.executeScript("CREATE TABLE t (n BIGINT)");
        c.execute("INSERT INTO t (n) VALUES (1), (2), (3)");
    });
    const std::string text = "SELECT count(*), pg_backend_pid() FROM t WHERE n <= ?1";
    // The inner read cannot have the outer one's connection: two sessions, each with a
    // statement of the same name of its own.
    for (int round = 0; round < 2; ++round) {
        database->read([&](Connection& outer) {
            const auto first = outer.query(text, {std::int64_t{1}}).at(0);
            database->read([&](Connection& inner) {
                const auto second = inner.query(text, {std::int64_t{2}}).at(0);
                EXPECT_EQ(second.integer(0), 2);
                EXPECT_NE(second.integer(1), first.integer(1)) << "one connection for both";
                EXPECT_EQ(inner.queryEach(text, {{std::int64_t{3}}}).at(0).at(0).integer(0), 3);
            });
            EXPECT_EQ(first.integer(0), 1);
            EXPECT_EQ(outer.query(text, {std::int64_t{3}}).at(0).integer(0), 3);
        });
    }
}

// A statement that failed to prepare is not kept, and one prepared in a transaction that was
// rolled back still works after it.
TEST_F(PostgresDatabaseTest, AStatementThatFailedToPrepareIsPreparedAgain) {
    auto database = open(url_);
    ASSERT_TRUE(database);
    const std::string count = "SELECT count(*) FROM later WHERE n > ?1";
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(kindOfFailure([&] {
                      database->read([&](Connection& c) { c.query(count, {std::int64_t{0}}); });
                  }),
                  DatabaseError::Kind::failed);
    }
    database->write([](Connection& c) { c.executeScript("CREATE TABLE later (n BIGINT)"); });
    const std::string insert = "INSERT INTO later (n) VALUES (?1)";
    EXPECT_THROW(database->write([&](Connection& c) {
        c.execute(insert, {std::int64_t{7}});
        throw std::runtime_error("the work gave up");
    }),
                 std::runtime_error);
    database->write([&](Connection& c) {
        EXPECT_EQ(c.execute(insert, {std::int64_t{8}}), 1);
        EXPECT_EQ(c.queryEach(insert, {{std::int64_t{9}}}).size(), 1u);
    });
    database->read(
        [&](Connection& c) { EXPECT_EQ(c.query(count, {std::int64_t{0}}).at(0).integer(0), 2); });
}

// Another server changes the table under statements this one keeps: a statement whose columns
// changed is prepared again, and the transaction run again, rather than fail or answer with
// the old columns.
TEST_F(PostgresDatabaseTest, AKeptStatementIsPreparedAgainAfterTheSchemaChanges) {
    auto database = open(url_);
    ASSERT_TRUE(database);
    database->write([](Connection& c) {
        c.executeScript("CREATE TABLE t (n BIGINT)");
        c.execute("INSERT INTO t (n) VALUES (1)");
    });
    const std::string all = "SELECT * FROM t WHERE n = ?1";
    // The columns of one run and of runs sent together, either first in the transaction.
    const auto columns = [&](bool togetherFirst) {
        std::size_t one = 0;
        std::size_t together = 0;
        database->read([&](Connection& c) {
            const auto each = [&] {
                together =
                    c.queryEach(all, {{std::int64_t{1}}, {std::int64_t{1}}}).at(1).at(0).size();
            };
            if (togetherFirst) {
                each();
            }
            one = c.query(all, {std::int64_t{1}}).at(0).size();
            if (!togetherFirst) {
                each();
            }
        });
        EXPECT_EQ(one, together);
        return one;
    };
    EXPECT_EQ(columns(false), 1u);
    EXPECT_EQ(columns(false), 1u);
    auto other = open(url_);
    ASSERT_TRUE(other);
    const auto alter = [&](const std::string& column) {
        other->write([&](Connection& c) {
            c.executeScript("ALTER TABLE t ADD COLUMN " + column +
                            " TEXT NOT NULL DEFAULT 'MARIA'");
        });
    };
    alter("first_name");
    EXPECT_EQ(columns(false), 2u);
    alter("last_name");
    EXPECT_EQ(columns(true), 3u);
    database->read([&](Connection& c) {
        EXPECT_EQ(c.query(all, {std::int64_t{1}}).at(0).text(2), "MARIA");
        // The old statements are gone from the server, not merely from this side.
        EXPECT_EQ(c.query("SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE "
                          "'SELECT * FROM t%'")
                      .at(0)
                      .integer(0),
                  1);
    });
}

// The database restarted while eight writers store uploads, each under its own key (as the
// school's store keys an upload): a write cut off is unavailable, the writer sends it again on
// the same Database (nothing is reopened), and every upload is stored exactly once, also those
// whose commit arrived but whose answer was lost.
TEST(PostgresRestart, WritesInFlightAreUnavailableAndLaterOnesSucceedStoredOnce) {
    auto started = testing::TestPostgres::start();
    if (!started.server) {
        if (started.missing) {
            GTEST_SKIP() << started.problem;
        }
        FAIL() << "PostgreSQL did not start: " << started.problem;
    }
    std::string problem;
    const std::string url = started.server->createDatabase(problem);
    ASSERT_FALSE(url.empty()) << problem;
    auto opening = storage::openPostgresDatabase(url);
    ASSERT_TRUE(opening.database) << opening.problem;
    Database& database = *opening.database;
    database.write([](Connection& c) {
        c.executeScript("CREATE TABLE uploads (key TEXT PRIMARY KEY, body BYTEA NOT NULL)");
    });

    constexpr int kWriters = 8;
    std::atomic<bool> stop{false};
    std::atomic<int> stored{0};
    std::atomic<int> unavailable{0};
    std::atomic<int> otherFailures{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; !stop; ++i) {
                const std::string key = std::to_string(w) + "-" + std::to_string(i);
                // Bounded: a database that never comes back ends the test, not the run.
                for (int attempt = 0; attempt < 600; ++attempt) {
                    try {
                        database.write([&](Connection& c) {
                            c.execute(
                                "INSERT INTO uploads (key, body) VALUES (?1, ?2) "
                                "ON CONFLICT (key) DO NOTHING",
                                {key, storage::Bytes{std::string("score\0file", 10)}});
                        });
                        ++stored;
                        break;
                    } catch (const DatabaseError& error) {
                        if (error.kind() == DatabaseError::Kind::unavailable) {
                            ++unavailable;
                        } else {
                            ++otherFailures;
                            ADD_FAILURE() << error.what();
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                }
            }
        });
    }
    // Each restart comes while the writers are busy, and the next only once writes succeed
    // again; the writers stop once writes after the last have succeeded too.
    const auto progress = [&](int more) {
        const int before = stored.load();
        for (int wait = 0; wait < 3000 && stored.load() < before + more; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return stored.load() >= before + more;
    };
    for (int restart = 0; restart < 2; ++restart) {
        EXPECT_TRUE(progress(200));
        EXPECT_EQ(started.server->restart(), "");
    }
    const int unavailableAtLastRestart = unavailable.load();
    EXPECT_TRUE(progress(200)) << "no write succeeded after the restart";
    stop = true;
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(otherFailures.load(), 0);
    EXPECT_GT(unavailableAtLastRestart, 0) << "no write was cut off by the restarts";
    const int kStored = stored.load();
    database.read([&](Connection& c) {
        const auto row = c.query("SELECT count(*), count(DISTINCT key) FROM uploads").at(0);
        EXPECT_EQ(row.integer(0), kStored);
        EXPECT_EQ(row.integer(1), kStored);
    });
}

// A restart cuts every connection and with it the statements it kept: the next transactions
// connect again and prepare them anew.
TEST(PostgresRestart, KeptStatementsWorkAgainAfterARestart) {
    auto started = testing::TestPostgres::start();
    if (!started.server) {
        if (started.missing) {
            GTEST_SKIP() << started.problem;
        }
        FAIL() << "PostgreSQL did not start: " << started.problem;
    }
    std::string problem;
    const std::string url = started.server->createDatabase(problem);
    ASSERT_FALSE(url.empty()) << problem;
    auto opening = storage::openPostgresDatabase(url);
    ASSERT_TRUE(opening.database) << opening.problem;
    Database& database = *opening.database;
    database.write([](Connection& c) { c.executeScript("CREATE TABLE t (n BIGINT)"); });
    const std::string insert = "INSERT INTO t (n) VALUES (?1)";
    const std::string count = "SELECT count(*) FROM t WHERE n >= ?1";
    const auto store = [&](std::int64_t n) {
        database.write([&](Connection& c) {
            c.execute(insert, {n});
            c.queryEach(insert, {{n + 100}});
        });
    };
    store(1);
    store(2);
    ASSERT_EQ(started.server->restart(), "");
    // The first transaction after the restart may find its connection cut before it sends
    // anything (connected again at once) or, once sent, be told the database is unavailable.
    bool stored = false;
    for (int attempt = 0; attempt < 100 && !stored; ++attempt) {
        try {
            store(3);
            stored = true;
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.kind(), DatabaseError::Kind::unavailable) << error.what();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(stored);
    store(4);
    database.read([&](Connection& c) {
        EXPECT_EQ(c.query(count, {std::int64_t{0}}).at(0).integer(0), 8);
        EXPECT_EQ(c.query(count, {std::int64_t{100}}).at(0).integer(0), 4);
    });
}

}  // namespace
}  // namespace talmiro
