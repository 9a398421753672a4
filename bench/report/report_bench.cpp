// The class report over a folder of N score files, the whole command as a teacher runs it:
// listing and reading the files, parsing them, gathering the class, and writing the page and
// the spreadsheet files and every student's page (the terminal table goes nowhere), with and
// without the records kept beside the score files. Goal: 10,000 files in at most 1 s
// on one core, and a cost that grows linearly with N; the peak memory of the process is
// reported beside it (the sizes run in rising order, so each peak is its own size's).
//
// `--program=PATH` (given once or more) runs the same folders through each program from
// outside, as a teacher's shell would, so that a build to compare with (an older one) is
// measured in the same run under the same load; `--folders=DIR` makes the folders in DIR and
// leaves them there, for a profiler.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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
#include "data/word_list_file.h"
#include "data/word_points.h"
#include "records/save_record.h"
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

// The record a save keeps beside the file: one of five lists (the built-in words under five
// titles), and a reply or two to each question of every word.
void keepDetails(const fs::path& scores, int n, const std::string& name, const std::string& bytes,
                 const std::vector<ListIdentity>& lists) {
    SaveRecord record;
    record.scoreFileName = name;
    record.scoreFileDigest = sha256Digest(bytes);
    record.list = lists[static_cast<std::size_t>(n) % lists.size()];
    record.display = "window";
    record.startedAt = "2026-12-01T09:00:00+01:00";
    record.endedAt = "2026-12-01T09:40:00+01:00";
    record.ending = LessonEnding::Finished;
    for (int i = 1; i <= 48; ++i) {
        WordDetail word;
        word.index = i;
        word.affixReplies = (i * 7 + n) % 11 == 0 ? std::vector<std::string>{"0", "1"}
                                                  : std::vector<std::string>{"1"};
        word.classReplies = (i * 5 + n) % 17 == 0 ? std::vector<std::string>{"4", "2"}
                                                  : std::vector<std::string>{"2"};
        word.finished = true;
        word.goOnMs = 3000 + i;
        record.words.push_back(std::move(word));
    }
    std::ofstream(scores / ".talmiro" / saveRecordPath(record.scoreFileDigest), std::ios::binary)
        << saveRecordText(record);
}

fs::path& folderPlace() {
    static fs::path place = fs::temp_directory_path();
    return place;
}
bool& keepFolders() {
    static bool keep = false;
    return keep;
}
std::vector<std::string>& programs() {
    static std::vector<std::string> paths;
    return paths;
}

// One folder per size, made once; with `details`, every save keeps its record.
const fs::path& classFolder(int count, bool details = false) {
    static std::map<std::pair<int, bool>, fs::path> folders;
    auto found = folders.find({count, details});
    if (found != folders.end()) {
        return found->second;
    }
    const fs::path folder =
        folderPlace() / ("talmiro-report-bench-" + std::to_string(::getpid()) + "-" +
                         std::to_string(count) + (details ? "-details" : ""));
    fs::create_directories(folder / "scores");
    std::vector<ListIdentity> lists;
    if (details) {
        fs::create_directories(folder / "scores" / ".talmiro" / "saves");
        fs::create_directories(folder / "scores" / ".talmiro" / "lists");
        for (int k = 1; k <= 5; ++k) {
            const std::string title = "Unit " + std::to_string(k);
            const std::string list = writeWordList(builtInWordTable(), title);
            lists.push_back({sha256Digest(list), title, false});
            std::ofstream(folder / "scores" / ".talmiro" / listCopyPath(lists.back().digest),
                          std::ios::binary)
                << list;
        }
    }
    for (int n = 0; n < count; ++n) {
        std::string name;
        const std::string bytes = scoreFileOf(n, name);
        std::ofstream(folder / "scores" / name, std::ios::binary) << bytes;
        if (details) {
            keepDetails(folder / "scores", n, name, bytes, lists);
        }
    }
    return folders.emplace(std::make_pair(count, details), folder).first->second;
}

void BM_ClassReport(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const fs::path& folder = classFolder(count, state.range(1) != 0);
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
// `program report FOLDER --out=DIR` as a child process, its output thrown away; the time is
// the wall clock from the spawn to its end, and the child's own CPU time is a counter.
void BM_ReportProgram(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string& program = programs()[static_cast<std::size_t>(state.range(2))];
    const fs::path& folder = classFolder(count, state.range(1) != 0);
    const std::string scores = (folder / "scores").string();
    const std::string out =
        "--out=" + (folder / ("report-" + std::to_string(state.range(2)))).string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("report"),
                               const_cast<char*>(scores.c_str()), const_cast<char*>(out.c_str()),
                               nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    double childCpuSeconds = 0;
    long childPeakKb = 0;
    for (auto _ : state) {
        pid_t child = 0;
        if (::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError(("cannot start " + program).c_str());
            break;
        }
        int status = 0;
        rusage usage{};
        if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError((program + " report failed").c_str());
            break;
        }
        childCpuSeconds +=
            static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        childPeakKb = std::max(childPeakKb, usage.ru_maxrss);
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetLabel(program);
    state.counters["files"] = count;
    state.counters["child_CPU_ms"] = benchmark::Counter(
        childCpuSeconds * 1e3 /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)));
    state.counters["child_peak_MB"] = static_cast<double>(childPeakKb) / 1024.0;
}

// Second argument: 1 when every save kept its record (five lists, every reply).
BENCHMARK(BM_ClassReport)
    ->Args({1250, 0})
    ->Args({2500, 0})
    ->Args({5000, 0})
    ->Args({10000, 0})
    ->Args({1250, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--program=")) {
            programs().push_back(arg.substr(10));
        } else if (arg.starts_with("--folders=")) {
            folderPlace() = arg.substr(10);
            keepFolders() = true;
        } else {
            std::fprintf(stderr, "talmiro_report_bench: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    // Each size through every program in turn, so that the programs compared share the load.
    for (const auto& [count, details] : {std::pair{1250, 0}, {10000, 0}, {10000, 1}}) {
        for (std::size_t p = 0; p < programs().size(); ++p) {
            benchmark::RegisterBenchmark("BM_ReportProgram", BM_ReportProgram)
                ->Args({count, details, static_cast<long>(p)})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (keepFolders()) {
        return 0;
    }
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
