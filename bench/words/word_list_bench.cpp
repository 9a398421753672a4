// Checking and loading a teacher's list of 100 words: the whole check (the file's form, its
// characters, each text's room on the screens) and the word table filled from it, as --words
// does before the lesson starts. Goal: at most 1 ms. And the teacher's preview of the same list on
// the class server: the check, every word's two screens from the lesson's own drill, and the
// page that shows them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/word_list_file.h"
#include "data/word_table.h"
#include "lessons/word_list_check.h"
#include "server/served_words.h"
#include "server/word_list_pages.h"

namespace {

using namespace talmiro;

// The 48 built-in words as exported, then 52 more of the same size, semicolon-separated with
// quoted hints of real line breaks, as a spreadsheet saves them.
std::string hundredWordList() {
    WordTable builtIn;
    ClassDescriptions descriptions;
    loadWordTable(builtIn, descriptions);
    std::string file = writeWordList(builtIn, "A full list");
    for (int i = 49; i <= 100; ++i) {
        const std::string n = std::to_string(i);
        file += "WORDING" + n + ",WORD,ING" + n + ",suffix,noun,verb,\"ING makes a noun: " +
                "the act of it.\r\nFor example: `saying', `reading'.\r\nAlso as the -ing " +
                "form of a verb.\r\nWord " + n + " of the list.\"\r\n";
    }
    return file;
}

void checkAndLoad(benchmark::State& state) {
    const std::string file = hundredWordList();
    for (auto _ : state) {
        const WordList list = checkWordList(file, "list.csv");
        const std::vector<std::string> texts = wordTableItems(list);
        const std::vector<std::string_view> items(texts.begin(), texts.end());
        WordTable table;
        ClassDescriptions descriptions;
        loadWordTable(table, descriptions, items);
        benchmark::DoNotOptimize(table);
        if (!list.teachable() || list.words.size() != 100) {
            state.SkipWithError("the list is not a teachable list of 100 words");
        }
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * file.size()));
}
BENCHMARK(checkAndLoad)->Unit(benchmark::kMicrosecond);

void previewPage(benchmark::State& state) {
    const std::string file = hundredWordList();
    std::size_t pageBytes = 0;
    for (auto _ : state) {
        const ServedWordListRead read = checkServedWordList(file, "list.csv");
        const std::string page = checkedListPage("list.csv", read);
        pageBytes = page.size();
        benchmark::DoNotOptimize(page);
        if (read.preview.size() != 100) {
            state.SkipWithError("not every word was previewed");
        }
    }
    state.counters["page_KB"] = static_cast<double>(pageBytes) / 1000.0;
}
BENCHMARK(previewPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
