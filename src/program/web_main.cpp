// The program's entry in a web browser: the options from the page's address, the browser's
// display, and the score file handed to the page instead of being written to a folder.
#include <emscripten/emscripten.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/exit_status.h"
#include "console/pc_charset.h"
#include "console/utf8.h"
#include "data/result_log.h"
#include "data/word_points.h"
#include "lessons/reply_log.h"
#include "lessons/word_list_check.h"
#include "platform/web/web_platform.h"
#include "program/driver.h"
#include "program/options.h"
#include "records/file_ops.h"
#include "records/save_record.h"
#include "records/save_record_store.h"

using namespace talmiro;

namespace {

// A page has no folder to write to. Score saving stores its file as it stores it anywhere: a
// temporary file, written whole, renamed into place; here the files live in memory, and the
// rename hands the finished file to the page. The folder holds nothing else, so there is never
// an earlier file to keep as a backup.
class PageFileOps final : public FileOps {
public:
    int createNew(const std::string& path) override {
        if (files_.count(path)) {
            errno = EEXIST;
            return -1;
        }
        const int fd = nextFd_++;
        open_[fd] = path;
        files_[path].clear();
        return fd;
    }
    int openForReading(const std::string&) override { return none(); }
    long write(int fd, const void* data, std::size_t size) override {
        auto file = open_.find(fd);
        if (file == open_.end()) {
            errno = EBADF;
            return -1;
        }
        files_[file->second].append(static_cast<const char*>(data), size);
        return static_cast<long>(size);
    }
    long read(int, void*, std::size_t) override {
        errno = EBADF;
        return -1;
    }
    int sync(int fd) override { return open_.count(fd) ? 0 : (errno = EBADF, -1); }
    int close(int fd) override { return open_.erase(fd) ? 0 : (errno = EBADF, -1); }
    int link(const std::string&, const std::string&) override { return none(); }
    int rename(const std::string& from, const std::string& to) override {
        auto file = files_.find(from);
        if (file == files_.end()) {
            return none();
        }
        const std::string bytes = std::move(file->second);
        files_.erase(file);
        if (results_) {
            results_(use_);
        }
        const std::size_t slash = to.rfind('/');
        // The name is the one a desktop shows (UTF-8), as a download's name is.
        offerScoreFile(slash == std::string::npos ? to : to.substr(slash + 1), bytes, use_,
                       wordReached_);
        return 0;
    }
    int renameNoReplace(const std::string& from, const std::string& to) override {
        return rename(from, to);
    }
    int remove(const std::string& path) override { return files_.erase(path) ? 0 : none(); }
    int checkWritable(const std::string&) override { return none(); }
    int removeIfAbandoned(const std::string& path) override { return remove(path); }
    int listFolder(const std::string&, std::vector<std::string>& names) override {
        names.clear();
        return 0;
    }
    int syncFolder(const std::string&) override { return 0; }

    // Called before each finished file is handed over, with what it is for, for the page to
    // have the results it holds in a form it can read.
    void onFinished(std::function<void(ScoreFileUse)> results) { results_ = std::move(results); }

    // What the files renamed into place from now on are for.
    void setUse(ScoreFileUse use, int wordReached = 0) {
        use_ = use;
        wordReached_ = wordReached;
    }

private:
    static int none() {
        errno = ENOENT;
        return -1;
    }

    std::map<std::string, std::string> files_;  // by path: the files being written
    std::map<int, std::string> open_;           // the path of each open descriptor
    int nextFd_ = 3;
    ScoreFileUse use_ = ScoreFileUse::Save;
    int wordReached_ = 0;
    std::function<void(ScoreFileUse)> results_;
};

std::string utf8FromPc(std::string_view pc) {
    std::string text;
    for (const char c : pc) {
        appendUtf8(text, pcToUnicode(static_cast<std::uint8_t>(c)));
    }
    return text;
}

std::string jsonString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            quoted += ' ';
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string jsonStrings(const std::vector<std::string>& texts) {
    std::string list = "[";
    for (const std::string& text : texts) {
        list += (list.size() > 1 ? "," : "") + jsonString(text);
    }
    return list + "]";
}

// How the lesson came to the file handed over for `use`. What ended it first is how it
// ended, as for a window: a page closed on the saving screen after the ski game leaves a
// finished lesson. A page closed before is a closed page; a snapshot is taken while the lesson
// goes on, so should the browser lose the page, its ending is not known. The run's own ending
// is only read here: a snapshot or a page that comes back from the browser's cache leaves it
// as it was.
LessonEnding pageEnding(LessonEnding runEnding, ScoreFileUse use) {
    if (runEnding != LessonEnding::Unknown) {
        return runEnding;
    }
    return use == ScoreFileUse::Leaving ? LessonEnding::PageClosed : LessonEnding::Unknown;
}

// The results of the run as the page reports them to a learning platform and sends them to a
// class server: the student, the score against the list's maximum, the lesson's start and the
// file's time (the browser's clock, in the save record's form) and how the lesson ended, and
// each word the drill has shown with the answers it takes, whether a wrong one came first, and
// the replies as typed with the word's time.
std::string resultsJson(const RunState& state, LessonEnding ending, const std::string& endedAt) {
    const Student& student = state.roster.students[state.roster.currentStudent];
    std::string json = "{\"name\":" + jsonString(utf8FromPc(student.loginName)) +
                       ",\"section\":" + jsonString(utf8FromPc(student.section)) +
                       ",\"score\":" + std::to_string(student.score) +
                       ",\"maximum\":" + std::to_string(maximumScore(state.wordTable)) +
                       ",\"started\":" + jsonString(withPageUtcOffset(state.startedAt)) +
                       ",\"ended\":" + jsonString(withPageUtcOffset(endedAt)) +
                       ",\"ending\":" + jsonString(endingText(ending)) + ",\"words\":[";
    bool first = true;
    for (int i = 1; i <= kWordCapacity; ++i) {
        const std::string& entry = state.resultLog[i];
        if (entry.empty()) {
            continue;
        }
        const WordEntry& word = state.wordTable.entries[i];
        std::string replies;
        for (const WordReplies& reached : state.replies.words) {
            if (reached.index == i) {
                replies = ",\"affixReplies\":" + jsonStrings(reached.affixReplies) +
                          ",\"classReplies\":" + jsonStrings(reached.classReplies) +
                          ",\"finished\":" + (reached.finished ? "true" : "false") +
                          ",\"goOnMs\":" + std::to_string(reached.goOnMs);
            }
        }
        json += std::string(first ? "" : ",") + "{\"number\":" + std::to_string(i) +
                ",\"word\":" + jsonString(utf8FromPc(word.word)) +
                ",\"affixKind\":" + std::to_string(word.affixKind) +
                ",\"wordClass\":" + std::to_string(word.wordClass) + ",\"affixWrong\":" +
                (entry.find(kAffixWrongMarker) != std::string::npos ? "true" : "false") +
                ",\"classWrong\":" +
                (entry.find(kClassWrongMarker) != std::string::npos ? "true" : "false") + replies +
                "}";
        first = false;
    }
    return json + "]}";
}

// The list the page fetched for the lesson (from the address's words option or from the class
// server), checked here with the program's own check. False when the lesson cannot start;
// `lines` then says why.
bool takePageWordList(std::vector<std::string>& items, std::string& lines) {
    const PageWordList fetched = waitForPageWordList();
    if (fetched.source == PageWordList::BuiltIn) {
        return true;
    }
    if (fetched.source == PageWordList::Refused) {
        lines = fetched.refusal;
        return false;
    }
    const WordList list = checkWordList(fetched.bytes, fetched.name);
    if (!list.teachable()) {
        lines =
            problemLines(list, fetched.name) + summaryLine(list) + ": the list cannot be taught";
        return false;
    }
    items = wordTableItems(list);
    return true;
}

// The last word the drill has shown (0 before the first): the drill starts each word's entry
// of the result log as it shows the word.
int wordReached(const RunState& state) {
    for (int i = kWordCapacity; i >= 1; --i) {
        if (!state.resultLog[i].empty()) {
            return i;
        }
    }
    return 0;
}

// What the page's closing needs to reach while the program sleeps in a wait.
struct PageLesson {
    PageFileOps files;
    Program* program = nullptr;
    // The run's save state before a closing page saved what it owed: a page that comes back
    // from the browser's cache goes on with the run, which owes its file again.
    std::optional<SaveState> beforeLeaving;
};
PageLesson* g_lesson = nullptr;

// Writes the file the run owes, for `use`, while the program is asleep in a wait, at a poll
// point, where its run state is whole. Returns the save state the run had before.
SaveState saveOwedFile(PageLesson& lesson, ScoreFileUse use) {
    RunState& state = lesson.program->state();
    const SaveState before = state.saveState;
    lesson.files.setUse(use, wordReached(state));
    try {
        lesson.program->saveOwedScores();
    } catch (const ProgramExit&) {
        // The page's file system cannot fail; should it ever, there is nothing to hand over.
    }
    lesson.files.setUse(ScoreFileUse::Save);
    return before;
}

}  // namespace

// Called by the page when it is being closed (or reloaded, or put in the browser's cache): the
// score file the run owes is written now, since the program may never wake again.
extern "C" EMSCRIPTEN_KEEPALIVE void talmiro_page_leaving() {
    if (g_lesson == nullptr || g_lesson->program == nullptr) {
        return;
    }
    const SaveState before = saveOwedFile(*g_lesson, ScoreFileUse::Leaving);
    if (g_lesson->program->state().saveState != before) {
        g_lesson->beforeLeaving = before;
    }
}

// Called by the page when the browser shows it again from its cache: the lesson goes on, and
// whatever it earns from now on is saved again.
extern "C" EMSCRIPTEN_KEEPALIVE void talmiro_page_returned() {
    if (g_lesson == nullptr || g_lesson->program == nullptr || !g_lesson->beforeLeaving) {
        return;
    }
    g_lesson->program->state().saveState = *g_lesson->beforeLeaving;
    g_lesson->beforeLeaving.reset();
}

// Called by the page while the program waits for a key: what a save would write now, for the
// page to keep in case the browser ends without closing the page (a shutdown, a crash). The
// run's save state is left as it was.
extern "C" EMSCRIPTEN_KEEPALIVE void talmiro_page_snapshot() {
    if (g_lesson == nullptr || g_lesson->program == nullptr) {
        return;
    }
    RunState& state = g_lesson->program->state();
    // The save fills the summaries it writes; the run's own save fills them again itself, but
    // a look ahead leaves the run exactly as it was.
    const std::string rosterSummary = state.rosterSummary;
    const std::string overallScores = state.overallScores;
    state.saveState = saveOwedFile(*g_lesson, ScoreFileUse::Snapshot);
    state.rosterSummary = rosterSummary;
    state.overallScores = overallScores;
}

int main(int argc, char** argv) {
    const ParsedOptions parsed = parsePageOptions(argc > 1 ? argv[1] : "");
    if (!parsed.error.empty()) {
        showOptionError(parsed.error);
        return exit_status::kRefused;
    }
    const Options& options = parsed.options;
    if (!parsed.notice.empty()) {
        showPageNotice(parsed.notice);
    }

    ProgramSettings programSettings;
    std::string listLines;
    if (!takePageWordList(programSettings.wordItems, listLines)) {
        showOptionError(listLines);
        return exit_status::kRefused;
    }

    setPageTitle(kProgramTitle);
    PageLesson lesson;
    std::unique_ptr<Platform> platform = makeWebPlatform();
    Console console(*platform, consoleSettingsFor(options));
    if (options.credit) {
        programSettings.creditLine = *options.credit;  // in PC codes already
    }
    programSettings.loggedIn = announceLoggedIn;
    Program program(console, programSettings, &lesson.files);
    lesson.program = &program;
    lesson.files.onFinished([&program, &platform](ScoreFileUse use) {
        tellPageResults(resultsJson(program.state(), pageEnding(program.ending(), use),
                                    isoLocalTime(platform->localTime())));
    });
    g_lesson = &lesson;

    announceLessonStarted();
    const int status = program.runProgram();
    g_lesson = nullptr;
    announceLessonEnded(status);
    return status;
}
