#include "server/storage/sqlite_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace talmiro::storage {

namespace {

// A writer from another process is waited for this long before the write is given up as
// unavailable; in this process writers queue on a mutex instead.
constexpr int kBusyTimeout_ms = 10000;
// Connections kept open at once; a transaction beyond them waits for one to come free.
constexpr std::size_t kMaxConnections = 16;

DatabaseError::Kind kindOf(int code) {
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return DatabaseError::Kind::unavailable;
        case SQLITE_CONSTRAINT:
            return DatabaseError::Kind::conflict;
        default:
            return DatabaseError::Kind::failed;
    }
}

[[noreturn]] void fail(sqlite3* handle, int code, const std::string& path) {
    throw DatabaseError(kindOf(code), path + ": " + sqlite3_errmsg(handle));
}

// A prepared statement for one use: taken from its connection's cache and handed back reset,
// or, beyond the cache, prepared for this use alone.
class Statement {
public:
    Statement(sqlite3* handle, sqlite3_stmt* statement, bool owned, const std::string& path)
        : handle_(handle), path_(path), statement_(statement), owned_(owned) {}
    ~Statement() {
        if (owned_) {
            sqlite3_finalize(statement_);
        } else {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(const std::vector<Value>& parameters) {
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const int at = static_cast<int>(i + 1);
            const Value& value = parameters[i];
            int code = SQLITE_OK;
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                code = sqlite3_bind_int64(statement_, at, *number);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                code = sqlite3_bind_text64(statement_, at, text->data(), text->size(),
                                           SQLITE_TRANSIENT, SQLITE_UTF8);
            } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
                // A zero-length blob is still a blob, not a NULL.
                code = bytes->data.empty()
                           ? sqlite3_bind_zeroblob(statement_, at, 0)
                           : sqlite3_bind_blob64(statement_, at, bytes->data.data(),
                                                 bytes->data.size(), SQLITE_TRANSIENT);
            } else {
                code = sqlite3_bind_null(statement_, at);
            }
            if (code != SQLITE_OK) {
                fail(handle_, code, path_);
            }
        }
    }

    // Ready to run again with other parameters.
    void reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

    // False once the statement has no more rows.
    bool step() {
        const int code = sqlite3_step(statement_);
        if (code == SQLITE_ROW) {
            return true;
        }
        if (code == SQLITE_DONE) {
            return false;
        }
        fail(handle_, code, path_);
    }

    Row row() const {
        const int columns = sqlite3_column_count(statement_);
        std::vector<Value> values;
        values.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement_, c)) {
                case SQLITE_INTEGER:
                    values.emplace_back(
                        static_cast<std::int64_t>(sqlite3_column_int64(statement_, c)));
                    break;
                case SQLITE_BLOB: {
                    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, c));
                    const int size = sqlite3_column_bytes(statement_, c);
                    values.emplace_back(
                        Bytes{std::string(data ? data : "", static_cast<std::size_t>(size))});
                    break;
                }
                case SQLITE_NULL:
                    values.emplace_back(std::monostate{});
                    break;
                default: {
                    const auto* data =
                        reinterpret_cast<const char*>(sqlite3_column_text(statement_, c));
                    const int size = sqlite3_column_bytes(statement_, c);
                    values.emplace_back(
                        std::string(data ? data : "", static_cast<std::size_t>(size)));
                    break;
                }
            }
        }
        return Row(std::move(values));
    }

private:
    sqlite3* handle_;
    const std::string& path_;
    sqlite3_stmt* statement_ = nullptr;
    bool owned_;
};

// The statements a connection has prepared, kept for its next use: parsing a statement again
// for every check of every upload was most of the processor's time in a burst.
constexpr std::size_t kCachedStatements = 128;

class SqliteConnection final : public Connection {
public:
    SqliteConnection(sqlite3* handle, const std::string& path) : handle_(handle), path_(path) {}
    ~SqliteConnection() override {
        for (const auto& [sql, statement] : prepared_) {
            sqlite3_finalize(statement);
        }
        sqlite3_close_v2(handle_);
    }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    Engine engine() const override { return Engine::sqlite; }

    std::vector<Row> query(std::string_view sql, const std::vector<Value>& parameters) override {
        Statement statement = prepare(sql);
        statement.bind(parameters);
        std::vector<Row> rows;
        while (statement.step()) {
            rows.push_back(statement.row());
        }
        return rows;
    }

    std::vector<std::vector<Row>> queryEach(
        std::string_view sql, const std::vector<std::vector<Value>>& parameterSets) override {
        Statement statement = prepare(sql);
        std::vector<std::vector<Row>> all;
        all.reserve(parameterSets.size());
        for (const std::vector<Value>& parameters : parameterSets) {
            statement.reset();
            statement.bind(parameters);
            std::vector<Row> rows;
            while (statement.step()) {
                rows.push_back(statement.row());
            }
            all.push_back(std::move(rows));
        }
        return all;
    }

    std::int64_t execute(std::string_view sql, const std::vector<Value>& parameters) override {
        Statement statement = prepare(sql);
        statement.bind(parameters);
        while (statement.step()) {
        }
        return sqlite3_changes64(handle_);
    }

    void executeScript(std::string_view sql) override {
        const std::string text(sql);
        char* message = nullptr;
        const int code = sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, &message);
        if (code != SQLITE_OK) {
            const std::string words = message ? message : sqlite3_errstr(code);
            sqlite3_free(message);
            throw DatabaseError(kindOf(code), path_ + ": " + words);
        }
    }

    // BEGIN IMMEDIATE already holds the whole database for this transaction.
    void lockSchema() override {}

    sqlite3* handle() const { return handle_; }

private:
    Statement prepare(std::string_view sql) {
        const auto cached = prepared_.find(sql);
        if (cached != prepared_.end()) {
            return Statement(handle_, cached->second, false, path_);
        }
        const bool keep = prepared_.size() < kCachedStatements;
        sqlite3_stmt* statement = nullptr;
        const int code =
            sqlite3_prepare_v3(handle_, sql.data(), static_cast<int>(sql.size()),
                               keep ? SQLITE_PREPARE_PERSISTENT : 0, &statement, nullptr);
        if (code != SQLITE_OK) {
            sqlite3_finalize(statement);
            fail(handle_, code, path_);
        }
        if (keep) {
            prepared_.emplace(std::string(sql), statement);
        }
        return Statement(handle_, statement, !keep, path_);
    }

    sqlite3* handle_;
    const std::string& path_;
    std::map<std::string, sqlite3_stmt*, std::less<>> prepared_;
};

// The writers of this process, one at a time in the order they came. A plain mutex lets the
// thread that has just let go take it straight back: with many uploads at once, some writers
// then waited for seconds while others wrote again and again.
class WriterQueue {
public:
    void enter() {
        std::unique_lock lock(mutex_);
        const std::uint64_t ticket = next_++;
        turn_.wait(lock, [&] { return serving_ == ticket; });
    }
    void leave() {
        {
            std::lock_guard lock(mutex_);
            ++serving_;
        }
        turn_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ = 0;
    std::uint64_t serving_ = 0;
};

class WriterTurn {
public:
    explicit WriterTurn(WriterQueue& queue) : queue_(queue) { queue_.enter(); }
    ~WriterTurn() { queue_.leave(); }
    WriterTurn(const WriterTurn&) = delete;
    WriterTurn& operator=(const WriterTurn&) = delete;

private:
    WriterQueue& queue_;
};

std::string openProblem(const std::string& path, const std::string& words) {
    return "talmiro: cannot open the database " + path + ": " + words;
}

class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(std::string path) : path_(std::move(path)) {}

    Engine engine() const override { return Engine::sqlite; }
    std::string location() const override { return path_; }

    // The first connection, made at opening, so that a file that is no database (or a disk
    // that takes no WAL) is found at the start rather than at the first upload.
    std::string start() {
        try {
            auto connection = connect();
            const auto mode = connection->query("PRAGMA journal_mode=WAL", {});
            if (mode.empty() || mode[0].text(0) != "wal") {
                return openProblem(path_, "its disk does not take a write-ahead log");
            }
            connection->query("SELECT count(*) FROM sqlite_master", {});
            idle_.push_back(std::move(connection));
            ++open_;
        } catch (const DatabaseError& error) {
            return openProblem(path_, error.what() + path_.size() + 2);
        }
        return "";
    }

    void write(const std::function<void(Connection&)>& work) override {
        const WriterTurn turn(writers_);
        run(work, "BEGIN IMMEDIATE");
    }

    void writeTally(const std::function<void(Connection&)>& work) override {
        const WriterTurn turn(writers_);
        // A connection of its own, used only in the writers' turn: its commits are not synced
        // (a later synced commit of any connection takes them along to the disk), while every
        // other connection's stay synced.
        if (!tallyConnection_) {
            tallyConnection_ = connect();
            tallyConnection_->executeScript("PRAGMA synchronous = NORMAL");
        }
        inTransaction(*tallyConnection_, work, "BEGIN IMMEDIATE");
    }

    void read(const std::function<void(Connection&)>& work) override { run(work, "BEGIN"); }

    std::string backupTo(const std::string& file) override {
        const std::string temporary = file + ".partial";
        std::filesystem::remove(temporary);
        sqlite3* target = nullptr;
        int code = sqlite3_open_v2(temporary.c_str(), &target,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        std::string problem;
        if (code == SQLITE_OK) {
            auto source = take();
            sqlite3_backup* backup = sqlite3_backup_init(target, "main", source->handle(), "main");
            if (backup == nullptr) {
                problem = sqlite3_errmsg(target);
            } else {
                // One step copies the whole file within one read of the source: consistent.
                code = sqlite3_backup_step(backup, -1);
                sqlite3_backup_finish(backup);
                if (code != SQLITE_DONE) {
                    problem = sqlite3_errstr(code);
                }
            }
            give(std::move(source));
        } else {
            problem = sqlite3_errmsg(target);
        }
        sqlite3_close_v2(target);
        if (problem.empty()) {
            problem = syncAndRename(temporary, file);
        }
        if (!problem.empty()) {
            std::filesystem::remove(temporary);
            return "talmiro: cannot copy the database to " + file + ": " + problem;
        }
        return "";
    }

private:
    std::unique_ptr<SqliteConnection> connect() {
        sqlite3* handle = nullptr;
        const int code = sqlite3_open_v2(
            path_.c_str(), &handle,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        auto connection = std::make_unique<SqliteConnection>(handle, path_);
        if (code != SQLITE_OK) {
            fail(handle, code, path_);
        }
        sqlite3_extended_result_codes(handle, 1);
        sqlite3_busy_timeout(handle, kBusyTimeout_ms);
        connection->executeScript("PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL");
        return connection;
    }

    std::unique_ptr<SqliteConnection> take() {
        std::unique_lock lock(poolMutex_);
        freed_.wait(lock, [&] { return !idle_.empty() || open_ < kMaxConnections; });
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
        ++open_;
        lock.unlock();
        try {
            return connect();
        } catch (...) {
            std::lock_guard relock(poolMutex_);
            --open_;
            freed_.notify_one();
            throw;
        }
    }

    void give(std::unique_ptr<SqliteConnection> connection) {
        {
            std::lock_guard lock(poolMutex_);
            idle_.push_back(std::move(connection));
        }
        freed_.notify_one();
    }

    void run(const std::function<void(Connection&)>& work, const char* begin) {
        auto connection = take();
        struct GiveBack {
            SqliteDatabase& database;
            std::unique_ptr<SqliteConnection>& connection;
            ~GiveBack() { database.give(std::move(connection)); }
        } giveBack{*this, connection};
        inTransaction(*connection, work, begin);
    }

    static void inTransaction(SqliteConnection& connection,
                              const std::function<void(Connection&)>& work, const char* begin) {
        connection.executeScript(begin);
        try {
            work(connection);
            connection.executeScript("COMMIT");
        } catch (...) {
            // A failed COMMIT may already have ended the transaction; then there is none.
            if (!sqlite3_get_autocommit(connection.handle())) {
                sqlite3_exec(connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            }
            throw;
        }
    }

    static std::string syncAndRename(const std::string& temporary, const std::string& file) {
        const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            const std::string problem = std::strerror(errno);
            if (fd >= 0) {
                ::close(fd);
            }
            return problem;
        }
        ::close(fd);
        if (std::rename(temporary.c_str(), file.c_str()) != 0) {
            return std::strerror(errno);
        }
        const std::string folder = std::filesystem::path(file).parent_path().string();
        const int dir =
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return "";
    }

    std::string path_;
    WriterQueue writers_;
    std::mutex poolMutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<SqliteConnection>> idle_;
    std::size_t open_ = 0;
    std::unique_ptr<SqliteConnection> tallyConnection_;
};

}  // namespace

SqliteOpening openSqliteDatabase(const std::string& path) {
    // SQLite counts the memory it holds under one lock for the whole process, taken at every
    // allocation: with a thousand uploads checked at once, the event loops' statements and the
    // writer's queued behind each other on it for most of their time. Nothing here reads the
    // counts. (Only possible before SQLite's first use; later, it stays as it was.)
    static std::once_flag uncounted;
    std::call_once(uncounted, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    SqliteOpening opening;
    // Created by us first, so that the file (and the log files SQLite gives the same mode) are
    // readable by the server's user only: they hold every teacher's and student's data.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        opening.problem = openProblem(path, std::strerror(errno));
        return opening;
    }
    ::close(fd);
    auto database = std::make_unique<SqliteDatabase>(path);
    opening.problem = database->start();
    if (opening.problem.empty()) {
        opening.database = std::move(database);
    }
    return opening;
}

bool looksLikeSqliteFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    in.read(head, sizeof(head));
    return in.gcount() == sizeof(head) && std::memcmp(head, "SQLite format 3", 16) == 0;
}

}  // namespace talmiro::storage
