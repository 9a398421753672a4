// The engines every storage test runs against: each makes a fresh, empty database of its own, or
// says why it cannot (a test then skips with that reason).
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "server/storage/database.h"

namespace talmiro::testing {

struct EngineUnderTest {
    std::string name;
    // A fresh database; `problem` says why there is none.
    std::function<std::unique_ptr<storage::Database>(const std::string& folder,
                                                     std::string& problem)>
        make;
};

// Its name in a test's failure, not its bytes.
inline void PrintTo(const EngineUnderTest& engine, std::ostream* out) {
    *out << engine.name;
}

std::vector<EngineUnderTest> enginesUnderTest();

// A fresh database on the test process's own PostgreSQL server (one for each `folder`); a
// server that does not start is a test failure, one that is not installed a reason to skip.
std::unique_ptr<storage::Database> openTestPostgresDatabase(const std::string& folder,
                                                            std::string& problem);

}  // namespace talmiro::testing
