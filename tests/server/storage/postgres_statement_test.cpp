// The parts of the PostgreSQL engine that need no server, rule by rule.
#include "server/storage/postgres_statement.h"

#include <gtest/gtest.h>

namespace talmiro {
namespace {

using storage::Bytes;
using storage::Value;
namespace postgres = storage::postgres;

TEST(PostgresStatement, ParametersAreNumberedOnlyOutsideQuotesAndComments) {
    const struct {
        const char* sql;
        const char* numbered;
    } cases[] = {
        {"SELECT ?1, ?2", "SELECT $1, $2"},
        {"WHERE a = ?12 AND b = ?3", "WHERE a = $12 AND b = $3"},
        {"SELECT '?1', \"?2\" FROM t WHERE x = ?1", "SELECT '?1', \"?2\" FROM t WHERE x = $1"},
        {"SELECT 'it''s ?1' || ?2", "SELECT 'it''s ?1' || $2"},
        {"SELECT ?1 -- not ?2\n, ?3", "SELECT $1 -- not ?2\n, $3"},
        {"SELECT /* ?1 */ ?2", "SELECT /* ?1 */ $2"},
        {"SELECT '?1", "SELECT '?1"},  // an unclosed quote is the server's to refuse
        {"SELECT ? , ?x", "SELECT ? , ?x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(postgres::numberedParameters(c.sql), c.numbered) << c.sql;
    }
}

TEST(PostgresStatement, ColumnsReadBackAsTheEmbeddedEngineGivesThem) {
    const struct {
        unsigned type;
        const char* text;
        Value value;
    } cases[] = {
        {20, "-9223372036854775808", std::int64_t{INT64_MIN}},
        {23, "42", std::int64_t{42}},
        {1700, "12345", std::int64_t{12345}},  // sum() of whole numbers
        {1700, "1.5", std::string("1.5")},     // a fraction stays text
        {1700, "99999999999999999999", std::string("99999999999999999999")},
        {16, "t", std::int64_t{1}},
        {16, "f", std::int64_t{0}},
        {17, "\\x00ff41",
         Bytes{std::string("\0\xff"
                           "A",
                           3)}},
        {17, "\\x", Bytes{""}},
        {25, "\\x00", std::string("\\x00")},  // text is never taken for bytes
        {25, "", std::string("")},
        {1184, "2026-12-25 15:00:00+00", std::string("2026-12-25 15:00:00+00")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(postgres::valueOfColumn(c.type, c.text), c.value)
            << "type " << c.type << ": " << c.text;
    }
    EXPECT_FALSE(postgres::bytesOfHex("\\x0"));
    EXPECT_FALSE(postgres::bytesOfHex("\\xzz"));
    EXPECT_FALSE(postgres::bytesOfHex("00ff"));
}

TEST(PostgresStatement, APasswordInTheUrlIsFoundInEitherPlace) {
    const struct {
        const char* url;
        bool carries;
    } cases[] = {
        {"postgresql://talmiro@db.school.example:5432/talmiro", false},
        {"postgresql://talmiro:secret@db.school.example/talmiro", true},
        {"postgresql://talmiro:@db/talmiro", true},
        {"postgresql://db/talmiro?user=talmiro&password=secret", true},
        {"postgresql://db/talmiro?password=", true},
        {"postgresql://db/talmiro?sslmode=verify-full&passfile=/etc/talmiro/pgpass", false},
        {"postgresql://db:5432/talmiro?application_name=a:b@c", false},
        {"postgresql://[::1]:5432/talmiro", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(postgres::urlCarriesPassword(c.url), c.carries) << c.url;
    }
}

}  // namespace
}  // namespace talmiro
