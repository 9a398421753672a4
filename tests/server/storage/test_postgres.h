// A real PostgreSQL server for tests (and benchmarks), started by postgres_server.sh in a
// temporary folder of its own on a private port and socket folder, and stopped and removed
// when the object goes, whether the test passed or not. Should the test process die before
// that, a watcher the script leaves behind stops the server within a second.
#pragma once

#include <memory>
#include <string>

namespace talmiro::testing {

class TestPostgres {
public:
    struct Started {
        std::unique_ptr<TestPostgres> server;
        std::string problem;   // why there is none
        bool missing = false;  // the problem is that PostgreSQL is not installed: skip
    };
    // `durable`: the server syncs its commits, as a real one does (for benchmarks).
    static Started start(bool durable = false);
    ~TestPostgres();
    TestPostgres(std::string folder, std::string base)
        : folder_(std::move(folder)), base_(std::move(base)) {}
    TestPostgres(const TestPostgres&) = delete;
    TestPostgres& operator=(const TestPostgres&) = delete;

    // A fresh, empty database owned by the role the programs under test connect as, and its
    // URL; empty with `problem` when it could not be made. `options`: more of CREATE DATABASE.
    std::string createDatabase(std::string& problem, const std::string& options = "");
    // pg_ctl restart: every connection in use is cut. Empty when done, else the problem.
    std::string restart();
    // postgresql://talmiro@127.0.0.1:PORT, without a database.
    const std::string& base() const { return base_; }

private:
    std::string folder_;
    std::string base_;
    int databases_ = 0;
};

// One server for the whole test process, started at first use and stopped at its exit;
// nullptr with the problem (and whether it is that PostgreSQL is missing) when there is none.
TestPostgres* sharedTestPostgres(std::string& problem, bool& missing);

// The file PGPASSFILE names for this process, where every started server's password goes.
const std::string& testPassFile();

}  // namespace talmiro::testing
