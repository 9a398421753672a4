// A PostgreSQL server for a benchmark: the tests' own private server (postgres_server.sh in
// tests/server/storage), but durable, every commit synced to the disk as on a district's
// server, with one fresh database. From a shell, the same server is
//   tests/server/storage/postgres_server.sh start FOLDER durable   (prints its URL base)
//   tests/server/storage/postgres_server.sh create FOLDER NAME
//   PGPASSFILE=FOLDER/pgpass talmiro serve --database=URL-BASE/NAME ...
//   tests/server/storage/postgres_server.sh stop FOLDER
#pragma once

#include <memory>
#include <string>

#include "server/storage/test_postgres.h"

namespace talmiro::testing {

struct BenchPostgres {
    std::unique_ptr<TestPostgres> server;  // stopped and removed with this object
    std::string url;                       // postgresql://talmiro@127.0.0.1:PORT/test_1
    std::string problem;                   // why there is none
};

inline BenchPostgres startBenchPostgres() {
    BenchPostgres bench;
    auto started = TestPostgres::start(/*durable=*/true);
    if (!started.server) {
        bench.problem = started.problem;
        return bench;
    }
    bench.url = started.server->createDatabase(bench.problem);
    if (!bench.url.empty()) {
        bench.server = std::move(started.server);
    }
    return bench;
}

}  // namespace talmiro::testing
