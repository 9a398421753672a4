#include "server/storage/engines.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "server/storage/postgres_database.h"
#include "server/storage/sqlite_database.h"
#include "server/storage/test_postgres.h"

namespace talmiro::testing {

std::unique_ptr<storage::Database> openTestPostgresDatabase(const std::string& folder,
                                                            std::string& problem) {
    bool missing = false;
    TestPostgres* server = sharedTestPostgres(problem, missing);
    if (server == nullptr) {
        // Only a PostgreSQL that is not installed is a reason to skip; one that does not start
        // is a fault.
        if (!missing) {
            ADD_FAILURE() << "PostgreSQL did not start: " << problem;
        }
        return nullptr;
    }
    // One database for each folder, as the embedded engine has one file: a second opening in
    // the same folder is a second server on the same database.
    static std::mutex mutex;
    static std::map<std::string, std::string> urls;
    std::string url;
    {
        std::lock_guard lock(mutex);
        url = urls[folder];
        if (url.empty()) {
            url = urls[folder] = server->createDatabase(problem);
        }
    }
    if (url.empty()) {
        ADD_FAILURE() << "no database made: " << problem;
        return nullptr;
    }
    auto opening = storage::openPostgresDatabase(url);
    problem = opening.problem;
    if (!opening.database) {
        ADD_FAILURE() << problem;
    }
    return std::move(opening.database);
}

std::vector<EngineUnderTest> enginesUnderTest() {
    return {
        {"sqlite",
         [](const std::string& folder, std::string& problem) {
             auto opening = storage::openSqliteDatabase(folder + "/talmiro.db");
             problem = opening.problem;
             return std::move(opening.database);
         }},
        {"postgresql", openTestPostgresDatabase},
    };
}

}  // namespace talmiro::testing
