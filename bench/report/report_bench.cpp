// The class report over a folder of N score files, the whole command as a teacher runs it:
// listing and reading the files, parsing them, gathering the class, and writing the page and
// both spreadsheet files (the terminal table goes nowhere). Goal: 10,000 files in at most 1 s
// on one core, and a cost that grows linearly with N; the peak memory of the process is
// reported beside it (the sizes run in rising order, so each peak is its own size's).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "console/console.h"
#include "data/result_log.h"
#include "data/roster.h"
#include "records/score_file.h"
#include "report/report_command.h"
#include "teacher/score_saving.h"

namespace {

using namespace talmiro;
namespace fs = std::filesystem;

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

// Student n of a class that took the whole drill: a distinct five-letter login, one of the six
// sections, and a few wrong answers that vary from student to student.
std::string scoreFileOf(int n, std::string& name) {
    std::string login;
    for (int k = n, i = 0; i < 5; ++i, k /= 26) {
        login += static_cast<char>('A' + k % 26);
    }
    StudentRoster roster;
    ResultLog log;
    std::string rosterSummary;
    std::string overallScores;
    roster.studentCount = 1;
    roster.currentStudent = 1;
    roster.students[1] =
        Student{login, std::string("OP") + static_cast<char>('A' + n % 6), 92 - n % 13};
    for (int i = 1; i <= 48; ++i) {
        log[i] = numberText(i) + ".";
        if ((i * 7 + n) % 11 == 0) {
            log[i] += " A - WRONG";
        }
        if ((i * 5 + n) % 17 == 0) {
            log[i] += "B - WRONG";
        }
    }
    const ScoreRecord record{roster, log, rosterSummary, overallScores, false};
    fillSummaries(record);
    name = diskFileName(scoreFileName(roster));
    return scoreFileContent(record, {2026, 12, 1 + n % 28, 8 + n % 9, n % 60, (n * 7) % 60, 0});
}

// One folder per size, made once.
const fs::path& classFolder(int count) {
    static std::map<int, fs::path> folders;
    auto found = folders.find(count);
    if (found != folders.end()) {
        return found->second;
    }
    const fs::path folder =
        fs::temp_directory_path() /
        ("talmiro-report-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count));
    fs::create_directories(folder / "scores");
    for (int n = 0; n < count; ++n) {
        std::string name;
        const std::string bytes = scoreFileOf(n, name);
        std::ofstream(folder / "scores" / name, std::ios::binary) << bytes;
    }
    return folders.emplace(count, folder).first->second;
}

void BM_ClassReport(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const fs::path& folder = classFolder(count);
    NullBuffer nothing;
    std::ostream out(&nothing);
    const std::vector<std::string> arguments = {(folder / "scores").string(),
                                                "--out=" + (folder / "report").string()};
    for (auto _ : state) {
        if (runReportCommand(arguments, out, out) != 0) {
            state.SkipWithError("the report failed");
            break;
        }
    }
    state.SetComplexityN(count);
    state.counters["files"] = count;
    state.counters["page_MB"] =
        static_cast<double>(fs::file_size(folder / "report" / "class-report.html")) / 1e6;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ClassReport)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The folders made for the run go again.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ignored)) {
        if (entry.path().filename().string().starts_with("talmiro-report-bench-" +
                                                         std::to_string(::getpid()) + "-")) {
            fs::remove_all(entry.path(), ignored);
        }
    }
    return 0;
}
