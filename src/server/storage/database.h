// The server's storage, as the one narrow interface its engines (SQLite on the server's own
// disk, PostgreSQL for several servers) stand behind. Everything above it is written once, in
// the SQL both engines take; only the connection, the transactions and the few spellings that
// differ (see Migration) belong to an engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace talmiro::storage {

// Bytes that are not text: kept as they are (BLOB, bytea), NUL bytes and all.
struct Bytes {
    std::string data;
    bool operator==(const Bytes& other) const { return data == other.data; }
};

// A statement's parameter or a column's value: NULL, a whole number, text, or bytes.
using Value = std::variant<std::monostate, std::int64_t, std::string, Bytes>;

class Row {
public:
    explicit Row(std::vector<Value> values) : values_(std::move(values)) {}
    std::size_t size() const { return values_.size(); }
    const Value& value(std::size_t column) const { return values_.at(column); }
    bool isNull(std::size_t column) const;
    // Throws DatabaseError when the column holds something else (a NULL among them).
    std::int64_t integer(std::size_t column) const;
    // Text or bytes.
    const std::string& text(std::size_t column) const;

private:
    std::vector<Value> values_;
};

enum class Engine { sqlite, postgresql };

class DatabaseError : public std::runtime_error {
public:
    enum class Kind {
        failed,       // the statement or the disk failed: a fault to report
        unavailable,  // busy, restarting or unreachable: worth trying again later (503)
        conflict,     // a unique or foreign key refused the change
    };
    DatabaseError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// One connection, inside one transaction. Parameters are written ?1, ?2, ... (each engine
// translates them); a statement uses only what both engines take: BIGINT, TEXT, RETURNING,
// INSERT ... ON CONFLICT, no engine's own functions.
class Connection {
public:
    virtual ~Connection() = default;
    virtual Engine engine() const = 0;
    virtual std::vector<Row> query(std::string_view sql,
                                   const std::vector<Value>& parameters = {}) = 0;
    // The rows the statement changed.
    virtual std::int64_t execute(std::string_view sql,
                                 const std::vector<Value>& parameters = {}) = 0;
    // The same statement run once for each set of parameters, in order: prepared once, and on
    // an engine behind a server sent together rather than one round trip each. The rows of
    // each run, as query() gives them.
    virtual std::vector<std::vector<Row>> queryEach(
        std::string_view sql, const std::vector<std::vector<Value>>& parameterSets) = 0;
    // Statements without parameters, separated by semicolons (a migration's text).
    virtual void executeScript(std::string_view sql) = 0;
    // Held until the transaction ends, by whatever must happen once however many servers share
    // the database at the same moment (the schema's migrations).
    virtual void lockSchema() = 0;
};

// Thread-safe: any thread may run a transaction at any time; each gets a connection of its own.
class Database {
public:
    virtual ~Database() = default;
    virtual Engine engine() const = 0;
    // Where the database is, for messages: a path, or a URL without its password.
    virtual std::string location() const = 0;
    // `work` in one transaction that may write: committed when it returns, rolled back when it
    // throws (the exception goes on). Writers wait for each other, across processes too; a
    // wait that lasts too long throws DatabaseError::Kind::unavailable.
    // An engine that runs writers side by side (PostgreSQL) may roll `work` back and run it
    // again from the start, when it could not fit it in among the others: `work` changes
    // nothing but through its connection, or only what is harmless to do twice. There a failed
    // statement also ends the whole transaction: catching its error inside `work` saves
    // nothing of it (the write then throws); INSERT ... ON CONFLICT is the way to take a
    // conflict in stride.
    virtual void write(const std::function<void(Connection&)>& work) = 0;
    // A small write that need not outlast a crash of the machine (a count of recent requests):
    // committed without waiting for the disk. Each of its statements stands on its own (an
    // INSERT ... ON CONFLICT that counts), so an engine that runs writers side by side runs it
    // where every statement sees what the others committed just before: writers of one row
    // then wait for it in turn rather than fail and start again.
    virtual void writeTally(const std::function<void(Connection&)>& work) { write(work); }
    // `work` over one consistent view that does not change while it runs.
    virtual void read(const std::function<void(Connection&)>& work) = 0;
    // A consistent copy of the whole database into `file` while it stays in use; empty when
    // made, otherwise the problem in words (an engine that keeps its data elsewhere says so).
    virtual std::string backupTo(const std::string& file) = 0;
};

}  // namespace talmiro::storage
