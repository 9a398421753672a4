// Score files as the program itself writes them, for the tests of what reads them: a lesson's
// outcome is described, the real writer saves it.
#pragma once

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "console/console.h"
#include "data/result_log.h"
#include "data/roster.h"
#include "data/word_points.h"
#include "records/file_ops.h"
#include "records/score_file.h"
#include "records/temp_directory.h"
#include "support/headless_console.h"
#include "teacher/score_saving.h"

namespace talmiro::testing {

struct SavedLesson {
    std::string login;
    std::string section;
    // Words 1..reached have an entry; wrong answers by word: {first question, second question}.
    int reached = 48;
    std::map<int, std::pair<int, int>> wrong;
    LocalTime at{2026, 12, 22, 9, 41, 7, 0};
    // The score in the file; by default what the drill gives for these answers.
    std::optional<long long> score;
    // An empty roster: saved before anyone logged in.
    bool noStudent = false;

    SavedLesson(std::string loginName, std::string sectionName)
        : login(std::move(loginName)), section(std::move(sectionName)) {}
    SavedLesson& upTo(int lastWord) {
        reached = lastWord;
        return *this;
    }
    SavedLesson& missed(int word, int first, int second) {
        wrong[word] = {first, second};
        return *this;
    }
    SavedLesson& savedAt(const LocalTime& time) {
        at = time;
        return *this;
    }
    SavedLesson& scored(long long value) {
        score = value;
        return *this;
    }
};

// What the drill scores: each word up to `reached` done (its one or two points), less one per
// wrong answer.
inline long long drillScore(const SavedLesson& lesson) {
    const WordTable table = builtInWordTable();
    long long score = 0;
    for (int i = 1; i <= lesson.reached; ++i) {
        score += table[i].affixKind == AffixNeither ? 1 : 2;
    }
    for (const auto& [index, counts] : lesson.wrong) {
        score -= counts.first + counts.second;
    }
    return score;
}

// Keeps the one file a save writes in memory, in an empty folder: for tests that need only its
// bytes, many times over.
class MemoryFileOps : public FileOps {
public:
    int createNew(const std::string&) override {
        bytes_.clear();
        return 3;
    }
    int openForReading(const std::string&) override {
        errno = ENOENT;
        return -1;
    }
    long write(int, const void* data, std::size_t size) override {
        bytes_.append(static_cast<const char*>(data), size);
        return static_cast<long>(size);
    }
    long read(int, void*, std::size_t) override { return 0; }
    int sync(int) override { return 0; }
    int close(int) override { return 0; }
    int link(const std::string&, const std::string&) override {
        errno = ENOENT;
        return -1;
    }
    int rename(const std::string&, const std::string& to) override {
        name_ = std::filesystem::path(to).filename().string();
        return 0;
    }
    int renameNoReplace(const std::string& from, const std::string& to) override {
        return rename(from, to);
    }
    int remove(const std::string&) override { return 0; }
    int checkWritable(const std::string&) override { return 0; }
    int removeIfAbandoned(const std::string&) override { return 0; }
    int listFolder(const std::string&, std::vector<std::string>& names) override {
        names.clear();
        return 0;
    }
    int syncFolder(const std::string&) override { return 0; }

    const std::string& name() const { return name_; }
    const std::string& bytes() const { return bytes_; }

private:
    std::string name_;
    std::string bytes_;
};

// What saving reads, as a run holds it.
struct LessonParts {
    StudentRoster roster;
    ResultLog resultLog;
    std::string rosterSummary;
    std::string overallScores;
    bool scoresSaved = false;

    ScoreRecord record() { return {roster, resultLog, rosterSummary, overallScores, scoresSaved}; }
};

// The parts of a lesson saved that way.
inline LessonParts lessonParts(const SavedLesson& lesson) {
    LessonParts state;
    if (!lesson.noStudent) {
        state.roster.studentCount = 1;
        state.roster.currentStudent = 1;
        state.roster.students[1] =
            Student{lesson.login, lesson.section, lesson.score.value_or(drillScore(lesson))};
    }
    for (int i = 1; i <= lesson.reached; ++i) {
        state.resultLog[i] = numberText(i) + ".";
        auto found = lesson.wrong.find(i);
        if (found != lesson.wrong.end()) {
            for (int n = 0; n < found->second.first; ++n) {
                state.resultLog[i] += " A - WRONG";
            }
            for (int n = 0; n < found->second.second; ++n) {
                state.resultLog[i] += "B - WRONG";
            }
        }
    }
    return state;
}

// Writes the lesson's score file into the current folder with the program's own writer and
// returns its name on disk.
inline std::string saveLesson(const SavedLesson& lesson, FileOps& files = systemFileOps()) {
    HeadlessConsole hc;
    hc.console.setPollHook({});
    hc.platform.setLocalTime(lesson.at);
    LessonParts parts = lessonParts(lesson);
    saveScoresOnExit(parts.record(), hc.console, files);
    return diskFileName(scoreFileName(parts.roster));
}

// The bytes of the lesson's score file, as the writer makes them.
inline std::string savedBytes(const SavedLesson& lesson) {
    MemoryFileOps files;
    saveLesson(lesson, files);
    return files.bytes();
}

}  // namespace talmiro::testing
