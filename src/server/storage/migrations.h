// The schema's versions. Each migration is applied once, in order, in a transaction of its own
// under the schema lock, so that servers starting at the same moment on one database apply it
// once; a database newer than the program is refused, never written to.
#pragma once

#include <string>
#include <vector>

#include "server/storage/database.h"

namespace talmiro::storage {

// `sql` is written once for both engines; the few spellings that differ are tokens:
//   {id}     a table's own number, given by the database (INTEGER PRIMARY KEY / identity)
//   {bytes}  a column of bytes (BLOB / bytea)
struct Migration {
    int version = 0;
    std::string sql;
};

// A migration's text in the engine's own spelling.
std::string spelledFor(Engine engine, const std::string& sql);

struct MigrationOutcome {
    int from = 0;  // 0: a new, empty database
    int to = 0;
    std::string problem;  // empty when the database is at the program's version
    bool ok() const { return problem.empty(); }
};

// Brings `database` to the last of `migrations` (numbered 1, 2, 3, ... in order). Before the
// first migration of a database that already holds data, `copyBefore(from)` is called (an
// engine keeping the database in a file copies it there; empty: copied, otherwise the
// problem, which stops the migration).
MigrationOutcome migrate(Database& database, const std::vector<Migration>& migrations,
                         const std::function<std::string(int from)>& copyBefore);

// The schema version a database holds; 0 when it holds none yet.
int schemaVersion(Connection& connection);

}  // namespace talmiro::storage
