// Moving a school's database from one engine to the other (SQLite to PostgreSQL, or back).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "server/storage/database.h"

namespace talmiro::storage {

// Copies every table of `from` into `to`, in one transaction on `to` over one consistent view
// of `from` (which may stay in use meanwhile): tables in the order their foreign keys need,
// every column by name, ids kept (and PostgreSQL's identity sequences moved past them). `to`
// must already hold the same schema version as `from` (migrated by the same program) and no
// row at all; otherwise nothing is copied. Afterwards the row count and a checksum of every
// table are compared between the two. Writes "TABLE: N rows" for each table to `report`.
// Returns empty when copied and checked, otherwise the problem in one line.
std::string copyDatabase(Database& from, Database& to, std::ostream& report);

// A table's rows and its checksum, computed from the values alone, so that both engines give
// the same for the same content whatever order their rows come in.
struct TableSum {
    std::int64_t rows = 0;
    std::uint64_t checksum = 0;
    bool operator==(const TableSum& other) const {
        return rows == other.rows && checksum == other.checksum;
    }
};
TableSum sumOfTable(Connection& connection, const std::string& table,
                    const std::vector<std::string>& columns);

}  // namespace talmiro::storage
