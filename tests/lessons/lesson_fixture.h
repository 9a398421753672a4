// A started program over a headless platform with one logged-in student, for the lesson tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/word_table.h"
#include "support/started_program.h"

namespace talmiro::testing {

// Made afresh for each case of a table, so no case inherits another's clock, script or screen.
struct Lesson : StartedProgram {
    explicit Lesson(ProgramOptions options = {}) : StartedProgram(std::move(options)) {
        loadWordTable(state().wordTable, state().classDescriptions);
        state().roster.studentCount = 1;
        state().roster.students[1].loginName = "ANNA";
        state().roster.students[1].section = "OPC";
    }

    long long score() { return state().roster.students[1].score; }

    void typeLines(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            platform.typeLine(line);
        }
    }

    // A table holding the given words, then the sentinel.
    void useWords(const std::vector<WordEntry>& words) {
        state().wordTable = WordTable{};
        int i = 1;
        for (const WordEntry& entry : words) {
            state().wordTable[i++] = entry;
        }
        state().wordTable[i].word = std::string(kSentinelWord);
    }

    // Entry `index` of the built-in table.
    WordEntry builtInWord(int index) {
        WordTable table;
        ClassDescriptions descriptions;
        loadWordTable(table, descriptions);
        return table[index];
    }
};

struct LessonTest : ::testing::Test, Lesson {};

}  // namespace talmiro::testing
