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

std::vector<EngineUnderTest> enginesUnderTest();

// Test names and failure messages show the engine's name, not the object's bytes.
inline void PrintTo(const EngineUnderTest& engine, std::ostream* out) {
    *out << engine.name;
}

}  // namespace talmiro::testing
