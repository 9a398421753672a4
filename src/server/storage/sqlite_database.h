// The embedded engine: one SQLite file on the server's own disk, in WAL mode (readers never wait
// for the writer), writes in BEGIN IMMEDIATE transactions (a writer waits for another at its
// start, never half-way), a busy timeout, foreign keys on, every commit synced before it returns.
#pragma once

#include <memory>
#include <string>

#include "server/storage/database.h"

namespace talmiro::storage {

struct SqliteOpening {
    std::unique_ptr<Database> database;
    std::string problem;  // one line when it could not be opened
};

// Opens `path`, creating the file when it does not exist yet (readable by its owner only).
SqliteOpening openSqliteDatabase(const std::string& path);

// True when `bytes` begin as an SQLite database file does.
bool looksLikeSqliteFile(const std::string& path);

}  // namespace talmiro::storage
