// The time of one upload while a whole class sends its score files at once over loopback and
// the teacher's report is fetched again and again. Prints the median, the 99th percentile and
// the slowest upload of each round and of all rounds together.
#include <cstdio>
#include <cstdlib>

#include "class_load.h"

using namespace talmiro::testing;

int main(int argc, char** argv) {
    const int students = argc > 1 ? std::atoi(argv[1]) : 300;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const int names = argc > 3 ? std::atoi(argv[3]) : 40;
    const int workers = argc > 4 ? std::atoi(argv[4]) : talmiro::ServerLimits{}.workers;
    ClassLoadOutcome all;
    int problems = 0;
    for (int round = 1; round <= rounds; ++round) {
        ServerFixture server;
        server.settings.limits.workers = workers;
        auto services = talmiro::folderScoreServices(server.folder.path().string());
        if (std::getenv("NOSTORE")) {
            services.store = [](const std::string&, std::string_view, talmiro::FolderListing&) {
                return talmiro::storedAtFinish([] { return talmiro::StoreOutcome{}; });
            };
            services.syncFolder = nullptr;
        }
        // Without the save record each upload keeps beside its score file.
        if (std::getenv("NOSTORE") || std::getenv("NORECORD")) {
            services.storeRecord = nullptr;
        }
        server.start(services);
        const ClassLoadOutcome outcome = runClassLoad(server, students, names);
        std::printf(
            "round %d: %d students, %d stored, %d lost, %d corrupted, %d report pages; "
            "upload median %.1f ms, p99 %.1f ms, slowest %.1f ms\n",
            round, outcome.students, outcome.stored, outcome.lost, outcome.corrupted,
            outcome.reportFetches, outcome.percentile(50), outcome.percentile(99),
            outcome.uploadMilliseconds.back());
        problems += outcome.lost + outcome.corrupted + (outcome.students - outcome.stored);
        all.uploadMilliseconds.insert(all.uploadMilliseconds.end(),
                                      outcome.uploadMilliseconds.begin(),
                                      outcome.uploadMilliseconds.end());
    }
    std::sort(all.uploadMilliseconds.begin(), all.uploadMilliseconds.end());
    std::printf("all %zu uploads: median %.1f ms, p99 %.1f ms, slowest %.1f ms\n",
                all.uploadMilliseconds.size(), all.percentile(50), all.percentile(99),
                all.uploadMilliseconds.back());
    return problems == 0 ? 0 : 1;
}
