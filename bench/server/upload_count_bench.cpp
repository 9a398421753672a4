// What counting an upload in the school's database costs: SchoolStore::countUpload (the count
// every server of the database shares, taken once per upload for its address and once for its
// student) from many threads at once, on SQLite (the data folder's file, synced) and on a
// durable PostgreSQL of the benchmark's own. Each engine runs it for one address (a whole
// school behind one NAT: every count on one row) and for a different address each time, and,
// beside it, the same statements in an ordinary write (synced, and on PostgreSQL serializable)
// to show what the count's own kind of write saves. Prints the median and 99th percentile of
// one count (the wait for a connection and for other writers included) and counts per second.
// Usage: talmiro_upload_count_bench [COUNTS [THREADS]]  (3000 and 64 by default)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "records/temp_directory.h"
#include "server/bench_postgres.h"
#include "server/school_store.h"
#include "server/storage/postgres_database.h"
#include "server/storage/sqlite_database.h"

namespace {

using talmiro::SchoolStore;
using talmiro::storage::Connection;

constexpr std::int64_t kWindow_ms = 60 * 1000;

double percentile(const std::vector<double>& sorted, double p) {
    const auto at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1));
    return sorted[at];
}

std::int64_t wallNow_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The count's statements as an ordinary write would run them.
void countInWrite(SchoolStore& store, const std::string& counted, std::int64_t now_ms) {
    store.database().write([&](Connection& c) {
        c.execute("DELETE FROM upload_counts WHERE window_ends_ms <= ?1", {now_ms});
        c.query(
            "INSERT INTO upload_counts (counted, window_ends_ms, uploads) VALUES (?1, ?2 + "
            "?3, 1) ON CONFLICT (counted) DO UPDATE SET uploads = upload_counts.uploads + 1 "
            "RETURNING uploads",
            {counted, now_ms, kWindow_ms});
    });
}

void run(const char* engine, const char* what, SchoolStore& store, int counts, int threads,
         bool oneAddress, bool ordinaryWrite) {
    std::vector<std::vector<double>> times(static_cast<std::size_t>(threads));
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int n = next++; n < counts; n = next++) {
                const std::string counted = oneAddress ? std::string("address 10.0.0.1")
                                                       : "address 10." + std::to_string(n / 65536) +
                                                             "." + std::to_string(n / 256 % 256) +
                                                             "." + std::to_string(n % 256);
                const auto start = std::chrono::steady_clock::now();
                try {
                    if (ordinaryWrite) {
                        countInWrite(store, counted, wallNow_ms());
                    } else {
                        store.countUpload(counted, kWindow_ms, wallNow_ms());
                    }
                } catch (const std::exception&) {
                    ++failed;
                }
                times[static_cast<std::size_t>(t)].push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              start)
                        .count());
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::vector<double> all;
    for (const auto& some : times) {
        all.insert(all.end(), some.begin(), some.end());
    }
    std::sort(all.begin(), all.end());
    std::printf("%-10s %-44s median %7.2f ms  p99 %7.2f ms  %8.0f counts/s  failed %d\n", engine,
                what, percentile(all, 50), percentile(all, 99), counts / seconds, failed.load());
    // The next setting starts from an empty table.
    store.database().write([](Connection& c) { c.execute("DELETE FROM upload_counts"); });
}

void runAll(const char* engine, SchoolStore& store, int counts, int threads) {
    run(engine, "count, one address", store, counts, threads, true, false);
    run(engine, "count, an address each", store, counts, threads, false, false);
    run(engine, "ordinary write, one address", store, counts, threads, true, true);
    run(engine, "ordinary write, an address each", store, counts, threads, false, true);
}

}  // namespace

int main(int argc, char** argv) {
    const int counts = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 64;
    std::printf("%d counts from %d threads at once\n", counts, threads);

    talmiro::testing::TempDirectory folder;
    std::string problem;
    auto sqlite = talmiro::storage::openSqliteDatabase((folder.path() / "talmiro.db").string());
    auto sqliteStore =
        sqlite.database ? SchoolStore::open(std::move(sqlite.database), nullptr, problem) : nullptr;
    if (!sqliteStore) {
        std::fprintf(stderr, "sqlite: %s%s\n", sqlite.problem.c_str(), problem.c_str());
        return 1;
    }
    runAll("sqlite", *sqliteStore, counts, threads);

    const talmiro::testing::BenchPostgres postgres = talmiro::testing::startBenchPostgres();
    if (postgres.url.empty()) {
        std::printf("postgresql: skipped: %s\n", postgres.problem.c_str());
        return 0;
    }
    auto opened = talmiro::storage::openPostgresDatabase(postgres.url);
    auto postgresStore =
        opened.database ? SchoolStore::open(std::move(opened.database), nullptr, problem) : nullptr;
    if (!postgresStore) {
        std::fprintf(stderr, "postgresql: %s%s\n", opened.problem.c_str(), problem.c_str());
        return 1;
    }
    runAll("postgresql", *postgresStore, counts, threads);
    return 0;
}
