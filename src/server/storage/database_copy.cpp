/*
 * Copies the rows of one database into another that has the same schema and no data, then reads
 * the target back to compare. The catalogs give the tables and columns, foreign keys give the
 * order, and rows travel in pages from a source read into a target write. Each row read is
 * inserted and added to a per-table sum of hashes; the same summing over the target afterwards
 * must give the same result. Problems come back as text, and an empty string means the copy was
 * made and checked.
 */
#include "server/storage/database_copy.h"

#include <algorithm>
#include <map>
#include <set>

#include "server/storage/migrations.h"

namespace talmiro::storage {

namespace {

// Rows read and written at a time, so that a table of many results needs no memory for all.
constexpr std::int64_t kPageRows = 1000;
constexpr const char* kVersionTable = "schema_version";

// What the copy needs to know of a table. The order of columns matters: it is the order of the
// values in each Row read, of the insert's parameters and of the bytes hashed.
struct Table {
    std::string name;
    std::vector<std::string> columns;
    std::set<std::string> references;  // the tables its foreign keys point at
    bool pagedById = false;            // has an "id" column to read it in order by
};

// Names cannot be bound as parameters, so they go into the SQL text quoted. A quote inside is
// doubled: a"b becomes "a""b".
std::string quotedName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return out + "\"";
}

// Takes the first column of each row, so the queries passed here select a single column of text.
std::vector<std::string> strings(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const Row& row : rows) {
        out.push_back(row.text(0));
    }
    return out;
}

// The tables in the order they were made (the order of the migrations), the schema's version
// table left out: the target has its own.
std::vector<Table> tablesOf(Connection& c) {
    const bool sqlite = c.engine() == Engine::sqlite;
    const auto names = strings(c.query(
        sqlite ? "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                 "'sqlite_%' ORDER BY rowid"
               : "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                 "WHERE c.relkind IN ('r', 'p') AND n.nspname = current_schema() ORDER BY c.oid"));
    std::vector<Table> tables;
    for (const std::string& name : names) {
        if (name == kVersionTable) {
            continue;
        }
        Table table;
        table.name = name;
        table.columns = strings(
            c.query(sqlite ? "SELECT name FROM pragma_table_info(?1) ORDER BY cid"
                           : "SELECT column_name::text FROM information_schema.columns WHERE "
                             "table_schema = current_schema() AND table_name = ?1 "
                             "ORDER BY ordinal_position",
                    {name}));
        for (const std::string& target :
             strings(c.query(sqlite ? "SELECT \"table\" FROM pragma_foreign_key_list(?1)"
                                    : "SELECT r.relname::text FROM pg_constraint k "
                                      "JOIN pg_class t ON t.oid = k.conrelid "
                                      "JOIN pg_class r ON r.oid = k.confrelid "
                                      "JOIN pg_namespace n ON n.oid = t.relnamespace "
                                      "WHERE k.contype = 'f' AND t.relname = ?1 AND "
                                      "n.nspname = current_schema()",
                             {name}))) {
            // A table that refers to itself is not its own prerequisite: it would never count as
            // ready in inForeignKeyOrder. The set absorbs repeats, as when two foreign keys point
            // at the same table.
            if (target != name) {
                table.references.insert(target);
            }
        }
        table.pagedById =
            std::find(table.columns.begin(), table.columns.end(), "id") != table.columns.end();
        tables.push_back(std::move(table));
    }
    return tables;
}

// Every table after the tables it refers to; otherwise in the order they were made.
std::vector<Table> inForeignKeyOrder(std::vector<Table> tables) {
    // Each round moves out the first table whose references are all settled, then starts again
    // from the front. With a referring to c, and the tables given as a, b, c, the rounds take b,
    // then c, then a.
    std::vector<Table> ordered;
    std::set<std::string> placed;
    while (!tables.empty()) {
        auto next = std::find_if(tables.begin(), tables.end(), [&](const Table& table) {
            return std::all_of(
                table.references.begin(), table.references.end(), [&](const std::string& name) {
                    // A reference is settled once its table is placed, or when that table is not
                    // in the list at all, since waiting for it would never end.
                    return placed.count(name) > 0 ||
                           std::none_of(tables.begin(), tables.end(),
                                        [&](const Table& t) { return t.name == name; });
                });
        });
        if (next == tables.end()) {
            next = tables.begin();  // a cycle: the database's own checks then decide
        }
        // The name is recorded before the table is moved from, which may leave the name empty.
        placed.insert(next->name);
        ordered.push_back(std::move(*next));
        tables.erase(next);
    }
    return ordered;
}

std::string columnList(const std::vector<std::string>& columns) {
    std::string list;
    for (const std::string& column : columns) {
        list += (list.empty() ? "" : ", ") + quotedName(column);
    }
    return list;
}

// Calls `each` with the table's rows a page at a time.
void forEachPage(Connection& c, const Table& table,
                 const std::function<void(const std::vector<Row>&)>& each) {
    // The columns are named one by one rather than with *, so that position i in a row is
    // table.columns[i]. The id lookup below and the insert in copyDatabase rely on that.
    const std::string select =
        "SELECT " + columnList(table.columns) + " FROM " + quotedName(table.name);
    // With no id to continue from, the whole table is read into memory and handed over in one
    // call, even when it has no rows.
    if (!table.pagedById) {
        each(c.query(select));
        return;
    }
    const auto idColumn = static_cast<std::size_t>(
        std::find(table.columns.begin(), table.columns.end(), "id") - table.columns.begin());
    // For 2500 rows the pages hold 1000, 1000 and 500, and the short one ends the loop without
    // another query. For exactly 2000 rows a third query comes back empty and ends it.
    std::vector<Row> page = c.query(select + " ORDER BY id LIMIT ?1", {kPageRows});
    while (!page.empty()) {
        each(page);
        if (static_cast<std::int64_t>(page.size()) < kPageRows) {
            break;
        }
        // The next page starts after the last id seen instead of at an offset, so earlier rows are
        // not walked again. This needs unique ids: rows sharing the last id across a page boundary
        // would be skipped.
        const Value last = page.back().value(idColumn);
        page = c.query(select + " WHERE id > ?1 ORDER BY id LIMIT ?2", {last, kPageRows});
    }
}

std::string rowsWord(std::int64_t rows) {
    return std::to_string(rows) + (rows == 1 ? " row" : " rows");
}

// Each step can be undone (a shift xored in, or a multiplication by an odd number modulo 2^64), so
// two different hashes stay different after mixing.
std::uint64_t mixed(std::uint64_t h) {
    // splitmix64's finish: every bit of the row's hash moves every bit of the sum.
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
}

// Hashes one row from the values added in turn. Each byte is xored in before a multiplication
// modulo 2^64, so the order of bytes, and with it the order of columns, changes the result.
class RowHash {
public:
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash_ = (hash_ ^ bytes[i]) * 0x100000001b3ULL;
        }
    }
    void add(unsigned char tag, std::uint64_t number) {
        add(&tag, 1);
        // The number goes in lowest byte first by shifting, so the hash does not depend on the
        // machine's byte order: 258 adds 2, then 1, then six zeros.
        for (int shift = 0; shift < 64; shift += 8) {
            const auto byte = static_cast<unsigned char>(number >> shift);
            add(&byte, 1);
        }
    }
    // The tag keeps kinds apart: NULL, the number 0 and an empty text all hash differently, and so
    // do equal contents held as text and as bytes. The length keeps neighbours apart: "ab"
    // followed by "c" is not "a" followed by "bc".
    void add(const Value& value) {
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            add(static_cast<unsigned char>(1), static_cast<std::uint64_t>(*number));
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            add(static_cast<unsigned char>(2), text->size());
            add(text->data(), text->size());
        } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
            add(static_cast<unsigned char>(3), bytes->data.size());
            add(bytes->data.data(), bytes->data.size());
        } else {
            add(static_cast<unsigned char>(0), 0);
        }
    }
    std::uint64_t value() const { return mixed(hash_); }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// Returns an empty string when every source table exists in the target with the same column names.
// Types are not compared, and tables found only in the target are not reported. The names are
// sorted first because their order may differ: the copy names its columns in each statement.
std::string sameSchemaProblem(Database& from, Database& to, const std::vector<Table>& source,
                              const std::vector<Table>& target) {
    std::map<std::string, std::vector<std::string>> columns;
    for (const Table& table : target) {
        columns[table.name] = table.columns;
    }
    for (const Table& table : source) {
        const auto found = columns.find(table.name);
        if (found == columns.end()) {
            return "talmiro: " + to.location() + " has no table " + table.name + " that " +
                   from.location() + " has: both must hold the same schema";
        }
        auto want = table.columns;
        auto have = found->second;
        std::sort(want.begin(), want.end());
        std::sort(have.begin(), have.end());
        if (want != have) {
            return "talmiro: the table " + table.name + " has other columns in " + to.location() +
                   " than in " + from.location() + ": both must hold the same schema";
        }
    }
    return "";
}

// On PostgreSQL, an identity column hands out numbers from a sequence of its own: moved past
// the ids copied in, the next row made there does not collide with them.
void moveSequences(Connection& c, const Table& table) {
    // Covers both identity columns and those whose default calls nextval. A table with neither
    // gives no rows here and is left alone.
    for (const std::string& column :
         strings(c.query("SELECT column_name::text FROM information_schema.columns WHERE "
                         "table_schema = current_schema() AND table_name = ?1 AND "
                         "(is_identity = 'YES' OR column_default LIKE 'nextval(%')",
                         {table.name}))) {
        // With 57 as the highest id, setval makes the sequence go on from there, at 58 if it steps
        // by one. For an empty table max is NULL and HAVING drops the row, so setval is not
        // called. The table name is passed quoted because pg_get_serial_sequence parses it as an
        // identifier, while it takes the column name literally.
        c.query("SELECT setval(pg_get_serial_sequence(?1, ?2), max(" + quotedName(column) +
                    ")) FROM " + quotedName(table.name) + " HAVING max(" + quotedName(column) +
                    ") IS NOT NULL",
                {quotedName(table.name), column});
    }
}

void add(TableSum& sum, const Row& row) {
    RowHash hash;
    for (std::size_t column = 0; column < row.size(); ++column) {
        hash.add(row.value(column));
    }
    // A sum: the same rows give the same checksum in whatever order they come.
    sum.checksum += hash.value();
    ++sum.rows;
}

}  // namespace

// Sums a table from its name and columns alone; references stay empty because paging does not use
// them. Two sums compare only if both were taken with the columns in the same order.
TableSum sumOfTable(Connection& connection, const std::string& table,
                    const std::vector<std::string>& columns) {
    Table described;
    described.name = table;
    described.columns = columns;
    described.pagedById = std::find(columns.begin(), columns.end(), "id") != columns.end();
    TableSum sum;
    forEachPage(connection, described, [&](const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            add(sum, row);
        }
    });
    return sum;
}

std::string copyDatabase(Database& from, Database& to, std::ostream& report) {
    const std::string failed = "talmiro: the copy from " + from.location() + " to " +
                               to.location() + " failed, and nothing was copied: ";
    // Declared outside the try block because the check after the copy needs both; sums[t] belongs
    // to tables[t].
    std::vector<Table> tables;
    std::vector<TableSum> sums;
    try {
        int fromVersion = 0;
        int toVersion = 0;
        std::vector<Table> target;
        from.read([&](Connection& c) {
            fromVersion = schemaVersion(c);
            tables = inForeignKeyOrder(tablesOf(c));
        });
        to.read([&](Connection& c) {
            toVersion = schemaVersion(c);
            target = tablesOf(c);
        });
        // Versions are compared before tables, so that databases at different migrations get
        // advice on what to do rather than a message about some missing column.
        if (fromVersion != toVersion) {
            return "talmiro: " + from.location() + " has schema version " +
                   std::to_string(fromVersion) + " but " + to.location() + " has " +
                   std::to_string(toVersion) + ": bring both to this program's version first";
        }
        std::string problem = sameSchemaProblem(from, to, tables, target);
        if (!problem.empty()) {
            return problem;
        }
        // Counts rows in every table of the target, including those the source lacks. The version
        // table is not among them, so a freshly migrated database passes as empty. The first table
        // found with rows is the one named.
        to.read([&](Connection& c) {
            for (const Table& table : target) {
                const auto rows =
                    c.query("SELECT count(*) FROM " + quotedName(table.name)).at(0).integer(0);
                if (rows > 0 && problem.empty()) {
                    problem = "talmiro: " + to.location() + " already holds data (" + table.name +
                              ": " + rowsWord(rows) + "): copy only into an empty database";
                }
            }
        });
        if (!problem.empty()) {
            return problem;
        }

        // One view of the source throughout, one transaction on the target: all or nothing.
        // The source's sums are taken from the rows as they are copied, so that a source
        // still in use is checked against what was copied from it.
        from.read([&](Connection& source) {
            to.write([&](Connection& destination) {
                // Reset inside the work, because the engine may roll the transaction back and run
                // it again from the start. Sums kept from a first run would count every row twice
                // and make a good copy look different.
                sums.assign(tables.size(), TableSum{});
                for (std::size_t t = 0; t < tables.size(); ++t) {
                    const Table& table = tables[t];
                    std::string insert = "INSERT INTO " + quotedName(table.name) + " (" +
                                         columnList(table.columns) + ") VALUES (";
                    // Numbers the parameters from 1 in column order: three columns give (?1, ?2,
                    // ?3).
                    for (std::size_t i = 1; i <= table.columns.size(); ++i) {
                        insert += (i > 1 ? ", ?" : "?") + std::to_string(i);
                    }
                    insert += ")";
                    forEachPage(source, table, [&](const std::vector<Row>& rows) {
                        for (const Row& row : rows) {
                            std::vector<Value> values;
                            for (std::size_t column = 0; column < row.size(); ++column) {
                                values.push_back(row.value(column));
                            }
                            // The tables a row refers to were filled in earlier rounds, unless the
                            // references form a cycle, so its foreign keys find their targets.
                            destination.execute(insert, values);
                            add(sums[t], row);
                        }
                    });
                    if (destination.engine() == Engine::postgresql) {
                        moveSequences(destination, table);
                    }
                }
            });
        });
    } catch (const DatabaseError& error) {
        // An exception from the work rolls the target's transaction back before it arrives here,
        // which is why the message can say that nothing was copied.
        return failed + error.what();
    }

    // Checked afterwards: what the target holds now against what was read from the source.
    try {
        // The copy is already committed here, so a difference is reported but the rows stay in the
        // target. Each table is read in a transaction of its own; rows another program writes to
        // the target in the meantime would show up as a difference.
        for (std::size_t t = 0; t < tables.size(); ++t) {
            const Table& table = tables[t];
            TableSum copied;
            // Uses the source's column order, so the hashes match even where the target lists its
            // columns differently.
            to.read([&](Connection& c) { copied = sumOfTable(c, table.name, table.columns); });
            if (!(sums[t] == copied)) {
                return "talmiro: the copy of " + table.name + " in " + to.location() +
                       " differs from " + from.location() + " (" + rowsWord(copied.rows) +
                       " against " + std::to_string(sums[t].rows) +
                       ", or other content): the copy cannot be trusted";
            }
            report << table.name << ": " << rowsWord(copied.rows) << "\n";
        }
    } catch (const DatabaseError& error) {
        // Worded apart from the earlier failure: the rows are in the target, and only the
        // comparison is incomplete.
        return "talmiro: the copy to " + to.location() + " could not be checked: " + error.what();
    }
    return "";
}

}  // namespace talmiro::storage
