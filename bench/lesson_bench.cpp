// A whole lesson over the headless platform: title, login, introduction, all 48 words answered
// right, the review, one ski try, score saving and the teacher's menu. The virtual clock makes
// every pause take no real time, so the figure is the program's own work, poll points included.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "data/word_table.h"
#include "platform/headless/headless_platform.h"
#include "program/driver.h"

namespace {

using namespace talmiro;

void scriptWholeLesson(HeadlessPlatform& p) {
    p.type("T");
    p.typeLine("ANNA");
    p.typeLine("OPC");
    for (int i = 0; i < 4; ++i) {
        p.typeLine("");
    }
    RunState table;
    loadWordTable(table.wordTable, table.classDescriptions);
    for (int i = 1; table.wordTable[i].word != kSentinelWord; ++i) {
        const WordEntry& entry = table.wordTable[i];
        p.typeLine(std::to_string(entry.affixKind));
        if (entry.affixKind != AffixNeither) {
            p.typeLine(std::to_string(entry.wordClass));
        }
        p.typeLine("G");
    }
    p.typeLine("");  // the end of the exercise
    p.type("N");     // no other ski try: the scores are saved and the ski game comes back
    p.type("N");     // and now the teacher's menu
    p.typeLine("1");
}

void BM_WholeLesson(benchmark::State& state) {
    // The score file goes to the current folder: a fresh one, removed afterwards.
    const std::filesystem::path before = std::filesystem::current_path();
    std::string folder = (std::filesystem::temp_directory_path() / "talmiro-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (auto _ : state) {
        HeadlessPlatform platform;
        scriptWholeLesson(platform);
        Console console(platform);
        Program program(console);
        if (program.runProgram() != 0 || platform.scriptLeft() != 0) {
            state.SkipWithError("the lesson did not run to its end");
            break;
        }
    }
    std::filesystem::current_path(before);
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_WholeLesson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
