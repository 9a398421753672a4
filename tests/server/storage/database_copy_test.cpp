// A school moved from SQLite to PostgreSQL and back: every row arrives as it was (ids, NULLs,
// bytes with NUL in them), tables in the order their foreign keys need, a database that already
// holds data is never written to, and the copy says what it copied.
#include "server/storage/database_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "records/temp_directory.h"
#include "server/storage/migrations.h"
#include "server/storage/postgres_database.h"
#include "server/storage/sqlite_database.h"
#include "server/storage/test_postgres.h"

namespace talmiro {
namespace {

using storage::Bytes;
using storage::Connection;
using storage::Database;
using storage::Value;

// teachers comes first but refers to schools, made by the second migration: copied in the
// order they were made, the teachers' foreign key would refuse them. notes has no id.
const std::vector<storage::Migration> kSchool = {
    {1,
     "CREATE TABLE teachers (id {id}, name TEXT NOT NULL UNIQUE); "
     "CREATE TABLE classes (id {id}, teacher_id BIGINT NOT NULL REFERENCES teachers (id), "
     "name TEXT NOT NULL, code TEXT UNIQUE); "
     "CREATE TABLE results (id {id}, class_id BIGINT NOT NULL REFERENCES classes (id), "
     "login TEXT NOT NULL, file {bytes} NOT NULL, saved_at BIGINT)"},
    {2,
     "CREATE TABLE schools (id {id}, name TEXT NOT NULL); "
     "ALTER TABLE teachers ADD COLUMN school_id BIGINT REFERENCES schools (id); "
     "CREATE TABLE notes (class_id BIGINT NOT NULL REFERENCES classes (id), words TEXT)"},
};
// contentOf reads exactly these tables, so a table added to kSchool but not listed here would go
// uncompared. The order has no effect there, since the rows are sorted at the end.
const char* const kTables[] = {"schools", "teachers", "classes", "results", "notes"};

// 2 schools, 5 teachers, 20 classes, 5,000 results (some removed, so that the ids have gaps).
void fillSchool(Database& database) {
    // The rows refer to each other by numbers worked out in advance, so this needs a freshly
    // migrated database in which the ids start at 1.
    database.write([](Connection& c) {
        c.execute("INSERT INTO schools (name) VALUES ('North'), ('South')");
        for (std::int64_t t = 1; t <= 5; ++t) {
            // Teachers 1 to 4 alternate between school 2 and school 1 (t = 1 gives 1 + 1 = 2), and
            // teacher 5 has no school, which puts a NULL in a foreign key column.
            c.execute("INSERT INTO teachers (name, school_id) VALUES (?1, ?2)",
                      {"Teacher " + std::to_string(t),
                       t == 5 ? Value{} : Value{std::int64_t{1 + t % 2}}});
        }
        for (std::int64_t k = 1; k <= 20; ++k) {
            // The teacher id stays within 1 to 5: k = 4 gives 5 and k = 5 gives 1. Classes 7 and
            // 14 have no code, and UNIQUE accepts both NULLs.
            c.execute("INSERT INTO classes (teacher_id, name, code) VALUES (?1, ?2, ?3)",
                      {1 + k % 5, "Class " + std::to_string(k),
                       k % 7 == 0 ? Value{} : Value{"CODE" + std::to_string(k)}});
            // The quotes, the semicolon and the ?1 would change the statement if the copy ever
            // pasted values into its SQL text, and the accents show a change of encoding.
            c.execute("INSERT INTO notes (class_id, words) VALUES (?1, ?2)",
                      {k, k % 3 == 0 ? Value{} : Value{std::string("Élève's \"note\"; ?1")}});
        }
        for (std::int64_t r = 1; r <= 5000; ++r) {
            std::string file = "SCORE\0" + std::to_string(r) + std::string(r % 5, '\0');
            // The last byte takes every value from 0 to 255 over the run, so the files are not
            // valid text in general: r = 255 ends in 0xFF, and r = 256 ends in a zero byte.
            file += static_cast<char>(r % 256);
            c.execute(
                "INSERT INTO results (class_id, login, file, saved_at) VALUES (?1, ?2, ?3, ?4)",
                {1 + r % 20, "MARIA" + std::to_string(r % 30), Bytes{file},
                 r % 11 == 0 ? Value{} : Value{std::int64_t{1'800'000'000'000 + r}}});
        }
        // 5000 / 97 leaves 51 multiples, from 97 to 4947, so 4949 results stay. The highest id,
        // 5000, is not among them, which the check of the next id relies on.
        c.execute("DELETE FROM results WHERE id % 97 = 0");
    });
}

// Every row of every table, each written out with its values' kinds, sorted.
std::vector<std::string> contentOf(Database& database) {
    std::vector<std::string> rows;
    database.read([&](Connection& c) {
        for (const char* table : kTables) {
            for (const auto& row : c.query(std::string("SELECT * FROM ") + table)) {
                std::string line = table;
                for (std::size_t column = 0; column < row.size(); ++column) {
                    const Value& value = row.value(column);
                    // The index of the variant's alternative keeps kinds apart that would print
                    // alike: a NULL and an empty text both add no characters after the colon, but
                    // their numbers differ.
                    line += "|" + std::to_string(value.index()) + ":";
                    if (const auto* number = std::get_if<std::int64_t>(&value)) {
                        line += std::to_string(*number);
                    } else if (!row.isNull(column)) {
                        // Text and bytes are both read through text(); a NULL is left as its index
                        // alone.
                        line += row.text(column);
                    }
                }
                rows.push_back(line);
            }
        }
    });
    // The SELECT has no ORDER BY, so each engine may give its rows in an order of its own. Sorting
    // makes two contents comparable with ==.
    std::sort(rows.begin(), rows.end());
    return rows;
}

class DatabaseCopyTest : public ::testing::Test {
protected:
    // A server that is missing skips the test, while one that is there but does not start fails
    // it. Both macros return from SetUp, and the test body does not run after either.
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
    }

    std::unique_ptr<Database> sqlite(const std::string& file,
                                     const std::vector<storage::Migration>& migrations = kSchool) {
        auto opening = storage::openSqliteDatabase(file);
        EXPECT_TRUE(opening.database) << opening.problem;
        migrated(*opening.database, migrations);
        return std::move(opening.database);
    }

    // Each call asks the shared server for another database, so one test can hold several side by
    // side, as the refusal test does with used and older.
    std::unique_ptr<Database> postgres(
        const std::vector<storage::Migration>& migrations = kSchool) {
        std::string problem;
        const std::string url = server_->createDatabase(problem);
        EXPECT_FALSE(url.empty()) << problem;
        auto opening = storage::openPostgresDatabase(url);
        EXPECT_TRUE(opening.database) << opening.problem;
        migrated(*opening.database, migrations);
        return std::move(opening.database);
    }

    // Both engines are brought to their schema by the same list of migrations, so the tables have
    // the same columns in the same order, as SELECT * in contentOf needs. The nullptr means that
    // no copy callback is given.
    static void migrated(Database& database, const std::vector<storage::Migration>& migrations) {
        const auto outcome = storage::migrate(database, migrations, nullptr);
        EXPECT_TRUE(outcome.ok()) << outcome.problem;
    }

    testing::TempDirectory folder_;
    // Set by SetUp and not owned: the fixture never deletes it.
    testing::TestPostgres* server_ = nullptr;
};

TEST_F(DatabaseCopyTest, SqliteToPostgresqlAndBackIsIdenticalRowByRow) {
    auto school = sqlite("school.db");
    fillSchool(*school);
    const auto original = contentOf(*school);
    ASSERT_EQ(original.size(), 2u + 5u + 20u + 20u + 5000u - 51u);

    auto district = postgres();
    std::ostringstream report;
    // An empty string means that the copy succeeded; otherwise it holds the problem. The report
    // names schools first although teachers is created first, because teachers refers to it.
    ASSERT_EQ(storage::copyDatabase(*school, *district, report), "");
    EXPECT_EQ(report.str(),
              "schools: 2 rows\nteachers: 5 rows\nclasses: 20 rows\nresults: 4949 rows\n"
              "notes: 20 rows\n");
    EXPECT_EQ(contentOf(*district), original);

    auto back = sqlite("back.db");
    std::ostringstream again;
    ASSERT_EQ(storage::copyDatabase(*district, *back, again), "");
    EXPECT_EQ(again.str(), report.str());
    // Compared with the content taken before the first copy, so a loss on either leg shows.
    EXPECT_EQ(contentOf(*back), original);

    // The ids were kept, and each engine's next id comes after them.
    for (Database* database : {district.get(), back.get()}) {
        // Rows inserted with explicit ids do not advance a PostgreSQL sequence, so a copy that
        // left it alone would hand out an id already taken. The highest id kept is 5000, hence
        // 5001.
        database->write([](Connection& c) {
            EXPECT_EQ(c.query("INSERT INTO results (class_id, login, file) VALUES (1, 'NEW', "
                              "?1) RETURNING id",
                              {Bytes{"x"}})
                          .at(0)
                          .integer(0),
                      5001);
        });
    }
}

TEST_F(DatabaseCopyTest, ATargetThatHoldsAnyRowOrAnotherSchemaIsRefusedAndLeftAsItWas) {
    auto school = sqlite("school.db");
    fillSchool(*school);

    auto used = postgres();
    // A single row in a single table must be enough for a refusal.
    used->write([](Connection& c) { c.execute("INSERT INTO schools (name) VALUES ('West')"); });
    std::ostringstream report;
    const std::string refused = storage::copyDatabase(*school, *used, report);
    EXPECT_NE(refused.find("already holds data (schools: 1 row)"), std::string::npos) << refused;
    // The results table is still empty, so the refusal came before any of the 4949 rows were left
    // behind.
    used->read([](Connection& c) {
        EXPECT_EQ(c.query("SELECT count(*) FROM results").at(0).integer(0), 0);
    });

    // With the first migration alone this database is at version 1, while the source is at version
    // 2.
    auto older = postgres({kSchool[0]});
    const std::string behind = storage::copyDatabase(*school, *older, report);
    EXPECT_NE(behind.find("has schema version 2 but"), std::string::npos) << behind;

    // The other way round too: a school database that is not empty is never overwritten.
    const std::string kept = storage::copyDatabase(*used, *school, report);
    // All five tables of school hold rows, yet the message is expected to name teachers, the first
    // one kSchool creates, and not schools, the first one copied.
    EXPECT_NE(kept.find("already holds data (teachers: 5 rows)"), std::string::npos) << kept;
    // The three refused copies share one stream, so this shows that none of them reported a table.
    EXPECT_EQ(report.str(), "");
    for (const std::string& problem : {refused, behind, kept}) {
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
}

TEST_F(DatabaseCopyTest, TheChecksumSeesEveryKindOfDifferenceButNotTheOrderOfRows) {
    auto one = sqlite("one.db");
    auto two = postgres();
    // The columns are named explicitly, so both engines feed the same values in the same order
    // into the sum.
    const std::vector<std::string> columns = {"id", "name"};
    const auto sumOf = [&](Database& database) {
        storage::TableSum sum;
        database.read([&](Connection& c) { sum = storage::sumOfTable(c, "schools", columns); });
        return sum;
    };
    // The same two rows as below, inserted in the opposite order and into the other engine.
    one->write([](Connection& c) {
        c.execute("INSERT INTO schools (id, name) VALUES (2, 'South'), (1, 'North')");
    });
    two->write([](Connection& c) {
        c.execute("INSERT INTO schools (id, name) VALUES (1, 'North'), (2, 'South')");
    });
    EXPECT_EQ(sumOf(*one), sumOf(*two));
    // The same values in other rows, a name one letter off: each a different sum.
    const char* changes[] = {
        "UPDATE schools SET name = CASE id WHEN 1 THEN 'South' ELSE 'North' END",
        "UPDATE schools SET name = 'Nort' WHERE id = 1",
        "UPDATE schools SET name = 'North ' WHERE id = 1",
    };
    // The first change swaps the two names, so each column still holds the same set of values:
    // only a sum that ties a name to its id can tell. The last one adds a trailing space, which a
    // sum over trimmed text would miss.
    for (const char* change : changes) {
        // A new database for each change, so that it differs from one by that change alone.
        auto changed = postgres();
        changed->write([&](Connection& c) {
            c.execute("INSERT INTO schools (id, name) VALUES (1, 'North'), (2, 'South')");
            c.execute(change);
        });
        EXPECT_NE(sumOf(*changed).checksum, sumOf(*one).checksum) << change;
        // The number of rows is the same in every case, so the checksum alone has to show the
        // difference.
        EXPECT_EQ(sumOf(*changed).rows, 2);
    }
}

}  // namespace
}  // namespace talmiro
