// A started program over a headless platform with one logged-in student, for the lesson tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "data/word_table.h"
#include "platform/headless/headless_platform.h"
#include "program/driver.h"
#include "program/run_state.h"

namespace talmiro::testing {

// Made afresh for each case of a table, so no case inherits another's clock, script or screen.
struct Lesson {
    HeadlessPlatform platform;
    Console console{platform};
    Program program{console};

    Lesson() {
        program.startProgram();
        loadWordTable(state().wordTable, state().classDescriptions);
        state().roster.studentCount = 1;
        state().roster.students[1].loginName = "ANNA";
        state().roster.students[1].section = "OPC";
    }

    RunState& state() { return program.state(); }
    long long score() { return state().roster.students[1].score; }

    std::string row(int r) const { return console.screen().rowText(r); }
    std::string trimmedRow(int r) const {
        std::string text = row(r);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    // `length` characters of row `r` from column `column`.
    std::string rowPart(int r, int column, std::size_t length) const {
        return row(r).substr(column - 1, length);
    }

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

// A row as the screen shows it: the text padded with blanks to 40 columns.
inline std::string fullRow(const std::string& text) {
    return text + std::string(40 - text.size(), ' ');
}

}  // namespace talmiro::testing
