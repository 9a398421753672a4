// Where the school's database is: a file in a data folder on this machine (SQLite), or a
// PostgreSQL database that several servers share. Opening it, and copying one into the other.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "server/school_store.h"
#include "server/storage/database.h"

namespace talmiro {

// A postgresql:// URL, or else a data folder.
struct SchoolDatabasePlace {
    std::string text;
    bool isUrl() const;
};

// The path of the database file in a data folder.
std::string databaseFileIn(const std::string& dataFolder);

// The database as it is, without migrating it; null when it cannot be opened (`problem` one
// line). A data folder is made ready (and refused on a network file system) first.
std::unique_ptr<storage::Database> openDatabaseAt(const SchoolDatabasePlace& place,
                                                  std::string& problem);

// The school's store, at the program's schema: migrated once, under the schema lock, however
// many servers start at the same moment. Before a file's migration a copy of it is kept
// beside it; a PostgreSQL database is backed up with its own tools.
std::unique_ptr<SchoolStore> openSchool(const SchoolDatabasePlace& place, std::string& problem);

// Copies a whole school's database from one place into another (a folder into PostgreSQL, or
// back): the source must be at the program's schema, the target empty and of no other
// schema. Writes what it copied to `report`; returns empty when copied and checked, otherwise
// the problem in one line.
std::string copySchoolDatabase(const SchoolDatabasePlace& from, const SchoolDatabasePlace& to,
                               std::ostream& report);

}  // namespace talmiro
