#include "server/storage/postgres_database.h"

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "server/storage/postgres_statement.h"

namespace talmiro::storage {

namespace {

// Connections kept open at once by one server; a transaction beyond them waits for one to come
// free. Three servers of a district stay far below PostgreSQL's usual 100.
constexpr std::size_t kMaxConnections = 16;
// A writer waits this long for a row another holds, and serialization failures are retried
// for this long, before the write is given up as unavailable (as the embedded engine's wait).
constexpr int kBusyTimeout_ms = 10000;
// The advisory lock that lockSchema() takes: "talmiro" in ASCII, one number across servers.
constexpr long long kSchemaLockKey = 0x74616c6d69726fLL;
// libpq's bytea type number, for Bytes sent as parameters.
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
// Statements a connection keeps prepared under names of its own, for its next use, so that an
// upload's statements are not parsed and planned again at every use. The program has far fewer
// statements than this; beyond them, a statement is prepared for one use.
constexpr std::size_t kCachedStatements = 128;

std::string oneLine(std::string words) {
    while (!words.empty() && (words.back() == '\n' || words.back() == ' ')) {
        words.pop_back();
    }
    for (char& c : words) {
        if (c == '\n' || c == '\t') {
            c = ' ';
        }
    }
    return words;
}

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// What a failed statement means for the caller.
DatabaseError::Kind kindOf(std::string_view state) {
    if (state.substr(0, 2) == "08" ||            // the connection failed
        state == "57P01" || state == "57P02" ||  // the server is shutting down
        state == "57P03" ||                      // ... or starting up
        state == "53300" ||                      // too many connections
        state == "55P03" || state == "57014" ||  // a lock waited for too long
        state == "40001" || state == "40P01") {  // retried for too long
        return DatabaseError::Kind::unavailable;
    }
    // Every constraint, as on the embedded engine: unique, foreign key, not null, check.
    if (state.substr(0, 2) == "23") {
        return DatabaseError::Kind::conflict;
    }
    return DatabaseError::Kind::failed;
}

bool isSerializationFailure(std::string_view state) {
    return state == "40001" || state == "40P01";
}

// What a statement prepared earlier on the connection may fail with when it no longer fits the
// database: its result's columns changed with the schema ("cached plan must not change result
// type"), or the server no longer knows its name. Prepared again, it would be answered right.
bool isStaleStatement(std::string_view state) {
    return state == "0A000" || state == "26000";
}

class PostgresConnection final : public Connection {
public:
    PostgresConnection(PGconn* handle, const std::string& location)
        : handle_(handle), location_(location) {}
    ~PostgresConnection() override { PQfinish(handle_); }
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    Engine engine() const override { return Engine::postgresql; }

    std::vector<Row> query(std::string_view sql, const std::vector<Value>& parameters) override {
        const Result result = run(sql, parameters);
        return rowsOf(result.get());
    }

    std::vector<std::vector<Row>> queryEach(
        std::string_view sql, const std::vector<std::vector<Value>>& parameterSets) override {
        if (parameterSets.empty()) {
            return {};
        }
        return pipelined(sql, parameterSets);
    }

    std::int64_t execute(std::string_view sql, const std::vector<Value>& parameters) override {
        const Result result = run(sql, parameters);
        const char* changed = PQcmdTuples(result.get());
        return changed && *changed ? std::stoll(changed) : 0;
    }

    void executeScript(std::string_view sql) override {
        ++statements_;
        const std::string text(sql);
        check(Result(PQexec(handle_, text.c_str())));
    }

    void lockSchema() override {
        if (statements_ == 0 && !holdsSchemaLock_) {
            // Nothing read yet: the lock is taken outside the transaction, which begins anew
            // after it. Its snapshot is then taken after the lock, so it sees what the server
            // that held the lock before committed (a lock taken inside would come after the
            // snapshot that this transaction's first statement fixes).
            simple("ROLLBACK");
            simple("SET lock_timeout = 0");
            simple("SELECT pg_advisory_lock(" + std::to_string(kSchemaLockKey) + ")");
            holdsSchemaLock_ = true;
            simple("SET lock_timeout = '" + std::to_string(kBusyTimeout_ms) + "ms'");
            simple(begin_);
            return;
        }
        ++statements_;
        simple("SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLockKey) + ")");
    }

    // A new transaction; false when the connection turned out broken (a server restarted since
    // it was last used) before anything was sent in it.
    bool begin(const char* statement) {
        begin_ = statement;
        statements_ = 0;
        sawSerializationFailure_ = false;
        sawStaleStatement_ = false;
        Result result(PQexec(handle_, statement));
        if (PQresultStatus(result.get()) == PGRES_COMMAND_OK) {
            return true;
        }
        if (broken()) {
            return false;
        }
        check(std::move(result));
        return true;
    }

    void commit() {
        Result result(PQexec(handle_, "COMMIT"));
        if (PQresultStatus(result.get()) == PGRES_COMMAND_OK &&
            std::string_view(PQcmdStatus(result.get())) != "COMMIT") {
            // PostgreSQL ends a transaction in which a statement failed with a rollback, even
            // when asked to commit: the work caught that failure, but its changes are gone.
            throw DatabaseError(DatabaseError::Kind::failed,
                                location_ +
                                    ": a statement of the transaction failed, so nothing of it "
                                    "was kept");
        }
        check(std::move(result));
    }

    // Ends whatever transaction is open; false when the connection cannot be used again.
    bool finish() {
        if (!broken() && PQtransactionStatus(handle_) != PQTRANS_IDLE) {
            PQclear(PQexec(handle_, "ROLLBACK"));
        }
        for (const std::string& name : unprepare_) {
            if (!broken() && PQtransactionStatus(handle_) == PQTRANS_IDLE) {
                PQclear(PQexec(handle_, ("DEALLOCATE " + name).c_str()));
            }
        }
        unprepare_.clear();
        if (holdsSchemaLock_) {
            holdsSchemaLock_ = false;
            Result result(PQexec(
                handle_,
                ("SELECT pg_advisory_unlock(" + std::to_string(kSchemaLockKey) + ")").c_str()));
            if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
                return false;  // the lock ends with the connection, which is dropped
            }
        }
        return !broken() && PQtransactionStatus(handle_) == PQTRANS_IDLE;
    }

    bool broken() const { return PQstatus(handle_) != CONNECTION_OK; }
    // The transaction failed in a way that running it again from the start may not: a
    // serialization failure, or a kept statement that no longer fitted (now forgotten).
    bool shouldRunAgain() const { return sawSerializationFailure_ || sawStaleStatement_; }

private:
    // A statement's parameters as libpq takes them; pointing into `parameters`, which must
    // outlive it.
    struct Parameters {
        std::vector<Oid> types;
        std::vector<std::string> numbers;
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        int count() const { return static_cast<int>(values.size()); }
    };

    Parameters parametersOf(const std::vector<Value>& parameters) const {
        const std::size_t count = parameters.size();
        Parameters p{std::vector<Oid>(count, 0), std::vector<std::string>(count),
                     std::vector<const char*>(count, nullptr), std::vector<int>(count, 0),
                     std::vector<int>(count, 0)};
        for (std::size_t i = 0; i < count; ++i) {
            const Value& value = parameters[i];
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                p.numbers[i] = std::to_string(*number);
                p.values[i] = p.numbers[i].c_str();
                p.types[i] = kInt8Oid;
            } else if (const auto* words = std::get_if<std::string>(&value)) {
                // PostgreSQL's text holds no NUL byte, and libpq would cut the text there.
                if (words->find('\0') != std::string::npos) {
                    throw DatabaseError(DatabaseError::Kind::failed,
                                        location_ + ": parameter " + std::to_string(i + 1) +
                                            " is text with a NUL byte, which PostgreSQL's text "
                                            "cannot hold (store it as bytes)");
                }
                p.values[i] = words->c_str();
            } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
                // Sent as they are (binary), so that NUL bytes and all arrive.
                p.values[i] = bytes->data.data();
                p.lengths[i] = static_cast<int>(bytes->data.size());
                p.formats[i] = 1;
                p.types[i] = kByteaOid;
            }
        }
        return p;
    }

    // The kept statements, by their text in PostgreSQL's spelling and the types of their
    // parameters (a statement prepared for a number would not take text in its place).
    static std::string keyOf(const std::string& text, const std::vector<Oid>& types) {
        std::string key = text;
        for (const Oid type : types) {
            key += '\0' + std::to_string(type);
        }
        return key;
    }

    std::string newStatementName() { return "talmiro_" + std::to_string(++statementsNamed_); }

    // After a kept statement failed: when it failed for no longer fitting, it is forgotten
    // (and removed from the server once the transaction is over), and the transaction is to
    // be run again, where it is prepared anew.
    void forgetWhenStale(const PGresult* result, const std::string& key) {
        const char* field = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        if (field == nullptr || !isStaleStatement(field)) {
            return;
        }
        const auto kept = prepared_.find(key);
        if (kept != prepared_.end()) {
            unprepare_.push_back(kept->second);
            prepared_.erase(kept);
        }
        sawStaleStatement_ = true;
    }

    Result run(std::string_view sql, const std::vector<Value>& parameters) {
        ++statements_;
        const std::string text = postgres::numberedParameters(sql);
        const Parameters p = parametersOf(parameters);
        const std::string key = keyOf(text, p.types);
        auto kept = prepared_.find(key);
        const bool wasKept = kept != prepared_.end();
        if (!wasKept) {
            if (prepared_.size() >= kCachedStatements) {
                return checked(
                    Result(PQexecParams(handle_, text.c_str(), p.count(), p.types.data(),
                                        p.values.data(), p.lengths.data(), p.formats.data(), 0)));
            }
            // A statement that cannot be prepared (a table not made yet) is not kept: it is
            // prepared again at its next use.
            const std::string name = newStatementName();
            checked(
                Result(PQprepare(handle_, name.c_str(), text.c_str(), p.count(), p.types.data())));
            kept = prepared_.emplace(key, name).first;
        }
        Result result(PQexecPrepared(handle_, kept->second.c_str(), p.count(), p.values.data(),
                                     p.lengths.data(), p.formats.data(), 0));
        if (wasKept && PQresultStatus(result.get()) != PGRES_COMMAND_OK &&
            PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
            forgetWhenStale(result.get(), key);
        }
        return checked(std::move(result));
    }

    static std::vector<Row> rowsOf(const PGresult* result) {
        const int rows = PQntuples(result);
        const int columns = PQnfields(result);
        std::vector<Row> found;
        found.reserve(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            std::vector<Value> values;
            values.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result, r, c)) {
                    values.emplace_back(std::monostate{});
                } else {
                    values.push_back(postgres::valueOfColumn(
                        PQftype(result, c),
                        std::string_view(PQgetvalue(result, r, c),
                                         static_cast<std::size_t>(PQgetlength(result, r, c)))));
                }
            }
            found.emplace_back(std::move(values));
        }
        return found;
    }

    [[noreturn]] void lost(const char* doing) {
        throw DatabaseError(DatabaseError::Kind::unavailable,
                            location_ + ": " + doing + ": " + oneLine(PQerrorMessage(handle_)));
    }

    // The runs go in pipelines of this many, each read back before the next is sent, so that
    // neither side's buffers fill while the other waits.
    static constexpr std::size_t kRunsPerPipeline = 128;

    std::vector<std::vector<Row>> pipelined(std::string_view sql,
                                            const std::vector<std::vector<Value>>& sets) {
        ++statements_;
        const std::string text = postgres::numberedParameters(sql);
        // The types of the statement's parameters: of the first run that gives each a value.
        std::vector<Oid> types(sets.front().size(), 0);
        for (const std::vector<Value>& set : sets) {
            const Parameters p = parametersOf(set);
            for (std::size_t i = 0; i < types.size() && i < p.types.size(); ++i) {
                types[i] = types[i] != 0 ? types[i] : p.types[i];
            }
        }
        if (PQenterPipelineMode(handle_) != 1) {
            lost("cannot send statements together");
        }
        const std::string key = keyOf(text, types);
        const auto kept = prepared_.find(key);
        const bool wasKept = kept != prepared_.end();
        // Kept from an earlier use, prepared now to be kept, or (beyond the kept ones) unnamed:
        // parsed and planned once for every run of this pipeline.
        const std::string name = wasKept                                ? kept->second
                                 : prepared_.size() < kCachedStatements ? newStatementName()
                                                                        : std::string();
        std::vector<std::vector<Row>> all;
        all.reserve(sets.size());
        Result failure;
        bool prepared = wasKept;
        bool preparedNow = false;
        for (std::size_t start = 0; start < sets.size(); start += kRunsPerPipeline) {
            const std::size_t end = std::min(sets.size(), start + kRunsPerPipeline);
            std::size_t expected = end - start;
            if (!prepared) {
                if (PQsendPrepare(handle_, name.c_str(), text.c_str(),
                                  static_cast<int>(types.size()), types.data()) != 1) {
                    lost("cannot send the statement");
                }
                ++expected;
            }
            for (std::size_t i = start; i < end; ++i) {
                const Parameters p = parametersOf(sets[i]);
                if (PQsendQueryPrepared(handle_, name.c_str(), p.count(), p.values.data(),
                                        p.lengths.data(), p.formats.data(), 0) != 1) {
                    lost("cannot send the statement");
                }
            }
            if (PQpipelineSync(handle_) != 1) {
                lost("cannot send the statements");
            }
            // Each run's result (the statement's own first), each followed by a null, and then
            // the pipeline's end.
            std::size_t got = 0;
            bool lastWasNull = false;
            for (;;) {
                Result result(PQgetResult(handle_));
                if (!result) {
                    if (broken() || lastWasNull) {
                        lost("the answers stopped");
                    }
                    lastWasNull = true;
                    continue;
                }
                lastWasNull = false;
                const ExecStatusType status = PQresultStatus(result.get());
                if (status == PGRES_PIPELINE_SYNC) {
                    break;
                }
                const bool ofPrepare = !prepared && got == 0;
                ++got;
                if (status == PGRES_PIPELINE_ABORTED) {
                    continue;  // after a failure, told below
                }
                if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
                    if (!failure) {
                        failure = std::move(result);
                    }
                    continue;
                }
                if (ofPrepare) {
                    preparedNow = true;
                } else {
                    all.push_back(rowsOf(result.get()));
                }
            }
            prepared = true;
            if (got != expected || failure) {
                break;
            }
        }
        if (preparedNow && !name.empty()) {
            prepared_.emplace(key, name);
        }
        if (PQexitPipelineMode(handle_) != 1 && !failure) {
            lost("cannot end the statements sent together");
        }
        if (failure && wasKept) {
            forgetWhenStale(failure.get(), key);
        }
        if (failure) {
            checked(std::move(failure));
        }
        if (all.size() != sets.size()) {
            lost("answers went missing");
        }
        return all;
    }

    void simple(const std::string& statement) { check(Result(PQexec(handle_, statement.c_str()))); }

    void check(Result result) {
        if (result) {
            checked(std::move(result));
        }
    }

    Result checked(Result result) {
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            return result;
        }
        const char* field = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
        const std::string state = field ? field : "";
        if (isSerializationFailure(state)) {
            sawSerializationFailure_ = true;
        }
        std::string words = result && *PQresultErrorMessage(result.get())
                                ? PQresultErrorMessage(result.get())
                                : PQerrorMessage(handle_);
        words = oneLine(words);
        const DatabaseError::Kind kind =
            broken() || state.empty() ? DatabaseError::Kind::unavailable : kindOf(state);
        throw DatabaseError(kind, location_ + ": " + words);
    }

    PGconn* handle_;
    const std::string& location_;
    const char* begin_ = "BEGIN";
    int statements_ = 0;
    bool holdsSchemaLock_ = false;
    bool sawSerializationFailure_ = false;
    bool sawStaleStatement_ = false;
    // Each kept statement's name by keyOf(); the names are never used twice on a connection.
    std::map<std::string, std::string> prepared_;
    int statementsNamed_ = 0;
    // Kept statements forgotten during the transaction, to be removed from the server after it.
    std::vector<std::string> unprepare_;
};

// The URL's parts, for messages: libpq's own reading of it, the password left out.
std::string locationOf(const std::string& url) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    PQfreemem(error);
    if (options == nullptr) {
        return "postgresql://(a URL libpq cannot read)";
    }
    std::string user, host, port, dbname;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        const std::string_view keyword = option->keyword;
        const std::string value = option->val ? option->val : "";
        if (keyword == "user") {
            user = value;
        } else if (keyword == "host") {
            host = value;
        } else if (keyword == "port") {
            port = value;
        } else if (keyword == "dbname") {
            dbname = value;
        }
    }
    PQconninfoFree(options);
    std::string location = "postgresql://";
    if (!user.empty()) {
        location += user + "@";
    }
    location += host;
    if (!port.empty()) {
        location += ":" + port;
    }
    return location + "/" + dbname;
}

class PostgresDatabase final : public Database {
public:
    PostgresDatabase(std::string url, std::string location)
        : url_(std::move(url)), location_(std::move(location)) {}

    Engine engine() const override { return Engine::postgresql; }
    std::string location() const override { return location_; }

    std::string start() {
        try {
            auto connection = connect();
            std::lock_guard lock(poolMutex_);
            idle_.push_back(std::move(connection));
            ++open_;
        } catch (const DatabaseError& error) {
            return "talmiro: cannot open the database " + std::string(error.what());
        }
        return "";
    }

    void write(const std::function<void(Connection&)>& work) override {
        runUntilFitted(work, "BEGIN ISOLATION LEVEL SERIALIZABLE");
    }

    void writeTally(const std::function<void(Connection&)>& work) override {
        runUntilFitted(work,
                       "BEGIN ISOLATION LEVEL READ COMMITTED; SET LOCAL synchronous_commit = off");
    }

    void read(const std::function<void(Connection&)>& work) override {
        runUntilFitted(work, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }

    std::string backupTo(const std::string& file) override {
        return "talmiro: the database " + location_ +
               " is kept by PostgreSQL: back it up with PostgreSQL's own tools (pg_dump, or "
               "pg_basebackup for the whole server); no file " +
               file + " was made";
    }

private:
    std::unique_ptr<PostgresConnection> connect() {
        // The URL comes last, so that whatever it says wins over these defaults: give up on a
        // host that does not answer, and find a connection to a lost machine dead in a minute.
        const char* keywords[] = {"connect_timeout",
                                  "keepalives_idle",
                                  "keepalives_interval",
                                  "keepalives_count",
                                  "application_name",
                                  "dbname",
                                  nullptr};
        const char* values[] = {"10", "30", "10", "3", "talmiro", url_.c_str(), nullptr};
        PGconn* handle = PQconnectdbParams(keywords, values, 1);
        auto connection = std::make_unique<PostgresConnection>(handle, location_);
        if (handle == nullptr || PQstatus(handle) != CONNECTION_OK) {
            throw DatabaseError(
                DatabaseError::Kind::unavailable,
                location_ + ": " + oneLine(handle ? PQerrorMessage(handle) : "out of memory"));
        }
        // A migration's notices ("already exists, skipping") are nobody's business on stderr.
        PQsetNoticeProcessor(
            handle, [](void*, const char*) {}, nullptr);
        connection->executeScript("SET bytea_output = 'hex'; SET lock_timeout = '" +
                                  std::to_string(kBusyTimeout_ms) + "ms'");
        return connection;
    }

    // A connection from the pool, or a new one when the pool holds none and may grow.
    std::unique_ptr<PostgresConnection> take(bool& reused) {
        std::unique_lock lock(poolMutex_);
        freed_.wait(lock, [&] { return !idle_.empty() || open_ < kMaxConnections; });
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            reused = true;
            return connection;
        }
        ++open_;
        lock.unlock();
        reused = false;
        try {
            return connect();
        } catch (...) {
            drop();
            throw;
        }
    }

    void give(std::unique_ptr<PostgresConnection> connection, bool usable) {
        if (!usable) {
            connection.reset();
            drop();
            return;
        }
        {
            std::lock_guard lock(poolMutex_);
            idle_.push_back(std::move(connection));
        }
        freed_.notify_one();
    }

    void drop() {
        {
            std::lock_guard lock(poolMutex_);
            --open_;
        }
        freed_.notify_one();
    }

    // One transaction: true when it should be run again (see shouldRunAgain()).
    bool transaction(const std::function<void(Connection&)>& work, const char* begin) {
        std::unique_ptr<PostgresConnection> connection;
        // A connection that broke while idle (the server restarted) is dropped before anything
        // is sent in it, and the next is tried: the pool may hold several such.
        for (std::size_t tries = 0; !connection; ++tries) {
            bool reused = false;
            connection = take(reused);
            if (!connection->begin(begin)) {
                give(std::move(connection), false);
                if (!reused || tries > kMaxConnections) {
                    throw DatabaseError(DatabaseError::Kind::unavailable,
                                        location_ + ": the connection was lost");
                }
            }
        }
        try {
            work(*connection);
            connection->commit();
        } catch (...) {
            const bool again = connection->shouldRunAgain();
            const bool usable = connection->finish();
            give(std::move(connection), usable);
            if (again) {
                return true;
            }
            throw;
        }
        const bool usable = connection->finish();
        give(std::move(connection), usable);
        return false;
    }

    void runUntilFitted(const std::function<void(Connection&)>& work, const char* begin) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeout_ms);
        thread_local std::minstd_rand random(std::random_device{}());
        for (int attempt = 1;; ++attempt) {
            if (!transaction(work, begin)) {
                return;
            }
            // Fitted in among the other writers on a later try; the pause grows, at random, so
            // that the writers that collided do not collide again at once.
            if (std::chrono::steady_clock::now() >= deadline) {
                throw DatabaseError(DatabaseError::Kind::unavailable,
                                    location_ + ": too many writers at once: tried " +
                                        std::to_string(attempt) + " times");
            }
            const int most_ms = std::min(1 << std::min(attempt, 6), 50);
            std::this_thread::sleep_for(std::chrono::microseconds(
                std::uniform_int_distribution<int>(100, most_ms * 1000)(random)));
        }
    }

    std::string url_;
    std::string location_;
    std::mutex poolMutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<PostgresConnection>> idle_;
    std::size_t open_ = 0;
};

}  // namespace

bool looksLikePostgresUrl(std::string_view text) {
    return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

PostgresOpening openPostgresDatabase(const std::string& url) {
    PostgresOpening opening;
    if (postgres::urlCarriesPassword(url)) {
        opening.problem =
            "talmiro: the database URL carries a password: leave it out and put it in "
            "~/.pgpass (or the file PGPASSFILE names) instead";
        return opening;
    }
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    PQfreemem(error);
    if (!looksLikePostgresUrl(url) || options == nullptr) {
        PQconninfoFree(options);
        opening.problem =
            "talmiro: the database URL cannot be read: write it as "
            "postgresql://USER@HOST:PORT/DBNAME";
        return opening;
    }
    PQconninfoFree(options);
    auto database = std::make_unique<PostgresDatabase>(url, locationOf(url));
    opening.problem = database->start();
    if (opening.problem.empty()) {
        opening.database = std::move(database);
    }
    return opening;
}

}  // namespace talmiro::storage
