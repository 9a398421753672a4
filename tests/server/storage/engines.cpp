#include "server/storage/engines.h"

#include "server/storage/sqlite_database.h"

namespace talmiro::testing {

std::vector<EngineUnderTest> enginesUnderTest() {
    return {
        {"sqlite",
         [](const std::string& folder, std::string& problem) {
             auto opening = storage::openSqliteDatabase(folder + "/talmiro.db");
             problem = opening.problem;
             return std::move(opening.database);
         }},
    };
}

}  // namespace talmiro::testing
