// The time of one save of a score file over an earlier one, on the disk the benchmark runs on:
// the whole store (temporary file, write, sync, backup link, rename, sync of the folder), and
// the same without the folder's sync, whose difference is that sync's cost.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "console/console.h"
#include "data/result_log.h"
#include "data/roster.h"
#include "records/file_ops.h"
#include "teacher/score_saving.h"

namespace {

using namespace talmiro;

class ClockOnlyPlatform : public Platform {
public:
    void present(const Screen&) override {}
    bool waitForInput(std::optional<Instant>) override { return false; }
    void takeInput(InputSink&) override {}
    void playTone(int, int) override {}
    void finishTones() override {}
    Instant now() override { return Clock::now(); }
    LocalTime localTime() override { return {2026, 12, 22, 9, 41, 7, 0}; }
    void close() override {}
};

// The real file system, except that the folder is never synced.
class WithoutFolderSync : public FileOps {
public:
    int createNew(const std::string& p) override { return real.createNew(p); }
    int openForReading(const std::string& p) override { return real.openForReading(p); }
    long write(int fd, const void* d, std::size_t n) override { return real.write(fd, d, n); }
    long read(int fd, void* d, std::size_t n) override { return real.read(fd, d, n); }
    int sync(int fd) override { return real.sync(fd); }
    int close(int fd) override { return real.close(fd); }
    int link(const std::string& a, const std::string& b) override { return real.link(a, b); }
    int rename(const std::string& a, const std::string& b) override { return real.rename(a, b); }
    int renameNoReplace(const std::string& a, const std::string& b) override {
        return real.renameNoReplace(a, b);
    }
    int remove(const std::string& p) override { return real.remove(p); }
    int checkWritable(const std::string& p) override { return real.checkWritable(p); }
    int removeIfAbandoned(const std::string& p) override { return real.removeIfAbandoned(p); }
    int listFolder(const std::string& f, std::vector<std::string>& n) override {
        return real.listFolder(f, n);
    }
    int syncFolder(const std::string&) override { return 0; }

    FileOps& real = systemFileOps();
};

// A lesson's file: one student, a wrong answer noted for every word.
struct Lesson {
    StudentRoster roster;
    ResultLog log;
    std::string rosterSummary, overallScores;
    bool saved = false;
    Lesson() {
        roster.studentCount = 1;
        roster.students[1] = Student{"ANNA", "OPC", 90};
        for (int i = 1; i <= 48; ++i) {
            log[i] = numberText(i) + ". A - WRONG";
        }
    }
    ScoreRecord record() { return {roster, log, rosterSummary, overallScores, saved}; }
};

void saveOverAnEarlierFile(benchmark::State& state, FileOps& files) {
    // Next to the build, on the local disk (not a tmpfs).
    std::string folder = (std::filesystem::current_path() / "save-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    ClockOnlyPlatform platform;
    Console console(platform);
    Lesson lesson;
    saveScoresOnExit(lesson.record(), console, files, folder);
    for (auto _ : state) {
        saveScoresOnExit(lesson.record(), console, files, folder);
        state.PauseTiming();
        std::filesystem::remove(folder + "/!CANNA.KVL.~1~");
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
}

void BM_SaveScoreFile(benchmark::State& state) {
    saveOverAnEarlierFile(state, systemFileOps());
}

void BM_SaveScoreFileWithoutFolderSync(benchmark::State& state) {
    WithoutFolderSync files;
    saveOverAnEarlierFile(state, files);
}

BENCHMARK(BM_SaveScoreFile)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveScoreFileWithoutFolderSync)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

}  // namespace
