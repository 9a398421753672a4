// What counting an upload in the school's database costs the server. An upload's count is
// taken and added where the request arrives (SharedUploadCounts::count and add: the count as
// the last write found it, read from the database only from 540 of the 600 a minute on, the
// addition left to the counts' own writer thread, which writes all that arrived meanwhile at
// once); beside it, the same counts read and written one transaction per upload, as they
// would be without that thread. From many threads at once, on SQLite (the
// data folder's file) and on a durable PostgreSQL of the benchmark's own, for one address (a
// whole school behind one NAT: every count on one row) and for a different address each time.
// Prints the median and 99th percentile of one upload's count, counts per second, and for the
// writer thread the time until its last count was in the database.
// Usage: talmiro_upload_count_bench [COUNTS [THREADS]]  (3000 and 64 by default)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "records/temp_directory.h"
#include "server/bench_postgres.h"
#include "server/school_store.h"
#include "server/shared_upload_counts.h"
#include "server/storage/postgres_database.h"
#include "server/storage/sqlite_database.h"

namespace {

using talmiro::SchoolStore;
using talmiro::storage::Connection;

constexpr std::int64_t kWindow_ms = 60 * 1000;
// As the server reads an address's count: from 540 of its 600 a minute on.
constexpr std::int64_t kReadFrom = 540;

double percentile(const std::vector<double>& sorted, double p) {
    const auto at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1));
    return sorted[at];
}

std::int64_t wallNow_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t written(SchoolStore& store) {
    std::int64_t sum = 0;
    store.database().read([&](Connection& c) {
        for (const auto& row : c.query("SELECT uploads FROM upload_counts")) {
            sum += row.integer(0);
        }
    });
    return sum;
}

void run(const char* engine, const char* what, SchoolStore& store, int counts, int threads,
         bool oneAddress, bool writer) {
    std::vector<std::vector<double>> times(static_cast<std::size_t>(threads));
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    auto shared = writer ? std::make_unique<talmiro::SharedUploadCounts>(store) : nullptr;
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
                    if (shared) {
                        shared->count(counted, wallNow_ms(), kReadFrom);
                        shared->add(counted, kWindow_ms);
                    } else {
                        store.uploadsCounted(counted, wallNow_ms());
                        store.countUploads({{counted, kWindow_ms, 1}}, wallNow_ms());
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
    // Until the writer thread has written the last of them.
    while (shared && written(store) < counts - failed) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double drained =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    shared.reset();
    std::vector<double> all;
    for (const auto& some : times) {
        all.insert(all.end(), some.begin(), some.end());
    }
    std::sort(all.begin(), all.end());
    std::printf(
        "%-10s %-38s median %7.2f ms  p99 %7.2f ms  %7.0f counts/s  all written "
        "after %5.2f s  failed %d (%lld in the database)\n",
        engine, what, percentile(all, 50), percentile(all, 99), counts / seconds, drained,
        failed.load(), static_cast<long long>(written(store)));
    // The next setting starts from an empty table.
    store.database().write([](Connection& c) { c.execute("DELETE FROM upload_counts"); });
}

void runAll(const char* engine, SchoolStore& store, int counts, int threads) {
    run(engine, "writer thread: one address", store, counts, threads, true, true);
    run(engine, "writer thread: an address each", store, counts, threads, false, true);
    run(engine, "read, a write each: one address", store, counts, threads, true, false);
    run(engine, "read, a write each: an address each", store, counts, threads, false, false);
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
