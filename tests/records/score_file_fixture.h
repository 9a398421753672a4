// Saving scores in a fresh temporary directory over a headless console, with the expected
// content of a whole score file.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "console/console.h"
#include "records/file_ops.h"
#include "records/temp_directory.h"
#include "support/headless_console.h"
#include "teacher/score_saving.h"

namespace talmiro::testing {

constexpr const char* kLine2 = "                            \r\n";  // 28 blanks

// Line 1 as given, line 2, then the result log entries 1..100 (entries not given are empty).
inline std::string expectedScoreFile(const std::string& line1, const ResultLog& log = {}) {
    std::string file = line1 + "\r\n" + kLine2;
    for (int i = 1; i <= 100; ++i) {
        file += log[i] + "\r\n";
    }
    return file;
}

// What saving reads and builds, owned here as a run owns it.
struct SavedParts {
    StudentRoster roster;
    ResultLog resultLog;
    std::string rosterSummary;
    std::string overallScores;
    bool scoresSaved = false;

    ScoreRecord scoreRecord() {
        return {roster, resultLog, rosterSummary, overallScores, scoresSaved};
    }
};

struct ScoreFileTest : ::testing::Test {
    TempDirectory dir;
    HeadlessConsole hc;
    SavedParts state;
    std::ostringstream errors;

    ScoreFileTest() {
        hc.console.setErrorStream(&errors);
        hc.console.setPollHook({});
    }

    void login(const std::string& name, const std::string& section, long long score = 0) {
        state.roster.studentCount = 1;
        state.roster.currentStudent = 1;
        state.roster.students[1] = Student{name, section, score};
    }

    // saveScores that must end in a run-time error; returns the exit status.
    int saveExpectingError(FileOps& files) {
        try {
            saveScores(state.scoreRecord(), hc.console, files);
        } catch (const ProgramExit& exit) {
            return exit.exitStatus;
        }
        ADD_FAILURE() << "saving did not fail";
        return 0;
    }

    std::string file(const std::string& name) const { return fileContent(dir.path() / name); }
};

}  // namespace talmiro::testing
