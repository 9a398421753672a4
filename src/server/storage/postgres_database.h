// The engine for several servers sharing one database: PostgreSQL through libpq.
//
// Writes run SERIALIZABLE: PostgreSQL then guarantees that the committed transactions have the
// effect of running one at a time, which is what the storage's callers rely on ("writers never
// lose each other's changes", as on the embedded engine where writers do queue), without one
// lock that every server of a district would queue on. A transaction that PostgreSQL cannot
// fit into such an order fails with a serialization failure; its work is then run again, from
// the start, in a new transaction (a few times, with a short random pause, before the write
// gives up as unavailable). Reads run REPEATABLE READ, READ ONLY: one snapshot throughout.
// Each pooled connection keeps the statements it ran prepared (by their text and their
// parameters' types), so that one is parsed and planned once per connection rather than at
// every use; they go with the connection when it breaks, and one that no longer fits the
// schema is dropped and its transaction run again.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "server/storage/database.h"

namespace talmiro::storage {

struct PostgresOpening {
    std::unique_ptr<Database> database;
    std::string problem;  // one line when it could not be opened; never holds a password
};

// True for the URLs openPostgresDatabase takes (postgresql:// or postgres://).
bool looksLikePostgresUrl(std::string_view text);

// Opens postgresql://USER@HOST:PORT/DBNAME[?sslmode=...&...] as libpq reads it (sslmode and
// the other connection options honoured as libpq does). A URL that carries a password is
// refused: the password comes from PGPASSFILE or ~/.pgpass, never from a command line. One
// connection is made at once, so that a database that cannot be reached is found at the start.
PostgresOpening openPostgresDatabase(const std::string& url);

}  // namespace talmiro::storage
