// The storage layer alone under many uploads at once: each write stores one score file under
// its own key (as the school's store keys an upload) and adds it to its class's count, in one
// transaction, from many threads at once, on SQLite (one file, synced) and on a durable
// PostgreSQL of the benchmark's own. Prints, for each engine, the median and 99th percentile
// of a write (the wait for a connection and for other writers included) and the writes per
// second. Usage: talmiro_storage_write_bench [WRITES [THREADS]]  (3000 and 64 by default)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "records/temp_directory.h"
#include "server/bench_postgres.h"
#include "server/storage/migrations.h"
#include "server/storage/postgres_database.h"
#include "server/storage/sqlite_database.h"

namespace {

using talmiro::storage::Bytes;
using talmiro::storage::Connection;
using talmiro::storage::Database;

const std::vector<talmiro::storage::Migration> kSchema = {
    {1,
     "CREATE TABLE classes (id {id}, uploads BIGINT NOT NULL DEFAULT 0); "
     "CREATE TABLE results (id {id}, key TEXT NOT NULL UNIQUE, "
     "class_id BIGINT NOT NULL REFERENCES classes (id), file {bytes} NOT NULL)"},
};
constexpr int kClasses = 100;

double percentile(const std::vector<double>& sorted, double p) {
    const auto at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1));
    return sorted[at];
}

// The number of writes that failed.
int measure(const char* name, Database& database, int writes, int threads) {
    if (!talmiro::storage::migrate(database, kSchema, nullptr).ok()) {
        std::printf("%s: the schema could not be made\n", name);
        return writes;
    }
    database.write([](Connection& c) {
        for (int k = 0; k < kClasses; ++k) {
            c.execute("INSERT INTO classes (uploads) VALUES (0)");
        }
    });
    const std::string file(1500, 'S');
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::vector<std::vector<double>> times(static_cast<std::size_t>(threads));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int n; (n = next++) < writes;) {
                const auto begun = std::chrono::steady_clock::now();
                try {
                    database.write([&](Connection& c) {
                        const std::int64_t classId = 1 + n % kClasses;
                        if (c.execute("INSERT INTO results (key, class_id, file) VALUES (?1, ?2, "
                                      "?3) ON CONFLICT (key) DO NOTHING",
                                      {"upload-" + std::to_string(n), classId, Bytes{file}}) > 0) {
                            c.execute("UPDATE classes SET uploads = uploads + 1 WHERE id = ?1",
                                      {classId});
                        }
                    });
                } catch (const std::exception& error) {
                    ++failed;
                    std::fprintf(stderr, "%s: %s\n", name, error.what());
                }
                times[static_cast<std::size_t>(t)].push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              begun)
                        .count());
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> all;
    for (const auto& some : times) {
        all.insert(all.end(), some.begin(), some.end());
    }
    std::sort(all.begin(), all.end());
    std::int64_t counted = 0;
    database.read([&](Connection& c) {
        counted = c.query("SELECT sum(uploads) FROM classes").at(0).integer(0);
    });
    std::printf(
        "%s: %d writes from %d threads, %d failed, %lld counted; median %.2f ms, p99 %.2f ms, "
        "slowest %.2f ms; %.0f writes/s\n",
        name, writes, threads, failed.load(), static_cast<long long>(counted), percentile(all, 50),
        percentile(all, 99), all.back(), writes / seconds);
    return failed.load() + (counted == writes - failed.load() ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    const int writes = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 64;
    int problems = 0;
    {
        talmiro::testing::TempDirectory folder;
        auto sqlite = talmiro::storage::openSqliteDatabase("bench.db");
        if (!sqlite.database) {
            std::printf("sqlite: %s\n", sqlite.problem.c_str());
            return 1;
        }
        problems += measure("sqlite", *sqlite.database, writes, threads);
    }
    auto bench = talmiro::testing::startBenchPostgres();
    if (!bench.server) {
        std::printf("postgresql: %s\n", bench.problem.c_str());
        return 1;
    }
    auto postgres = talmiro::storage::openPostgresDatabase(bench.url);
    if (!postgres.database) {
        std::printf("postgresql: %s\n", postgres.problem.c_str());
        return 1;
    }
    problems += measure("postgresql", *postgres.database, writes, threads);
    return problems == 0 ? 0 : 1;
}
