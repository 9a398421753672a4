// The program's entry in a web browser: the options from the page's address, the browser's
// display, and the score file handed to the page instead of being written to a folder.
#include <emscripten/emscripten.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/pc_charset.h"
#include "console/utf8.h"
#include "platform/web/web_platform.h"
#include "program/driver.h"
#include "program/options.h"
#include "records/file_ops.h"

using namespace talmiro;

namespace {

// A download's name is UTF-8. The name the score file is created under is one already when the
// file name has been made for a desktop; PC characters from 128 on are turned into theirs.
std::string downloadName(const std::string& name) {
    std::string_view rest = name;
    bool utf8 = true;
    while (!rest.empty() && utf8) {
        const Utf8Step step = decodeUtf8(rest);
        utf8 = step.status == Utf8Step::Status::Character;
        rest.remove_prefix(std::min(step.length, rest.size()));
    }
    if (utf8) {
        return name;
    }
    std::string converted;
    for (const char byte : name) {
        const auto code = static_cast<std::uint8_t>(byte);
        appendUtf8(converted, code < 0x80 ? char32_t{code} : pcToUnicode(code));
    }
    return converted;
}

// The score file's bytes are collected as they are written and handed to the page whole when
// the file is closed: a page has no folder to write to.
class PageFileOps final : public FileOps {
public:
    int create(const std::string& name) override {
        const int fd = nextFd_++;
        files_[fd] = OpenFile{name, {}};
        return fd;
    }
    long write(int fd, const void* data, std::size_t size) override {
        auto file = files_.find(fd);
        if (file == files_.end()) {
            errno = EBADF;
            return -1;
        }
        file->second.bytes.append(static_cast<const char*>(data), size);
        return static_cast<long>(size);
    }
    int sync(int fd) override { return files_.count(fd) ? 0 : (errno = EBADF, -1); }
    int close(int fd) override {
        auto file = files_.find(fd);
        if (file == files_.end()) {
            errno = EBADF;
            return -1;
        }
        offerScoreFile(downloadName(file->second.name), file->second.bytes, leaving_);
        files_.erase(file);
        return 0;
    }

    void setLeaving(bool leaving) { leaving_ = leaving; }

private:
    struct OpenFile {
        std::string name;
        std::string bytes;
    };
    std::map<int, OpenFile> files_;
    int nextFd_ = 3;
    bool leaving_ = false;
};

// An address is UTF-8; the screen shows the PC character set. Characters it lacks are left out.
std::string pcText(const std::string& utf8) {
    std::string text;
    std::string_view rest = utf8;
    while (!rest.empty()) {
        const Utf8Step step = decodeUtf8(rest);
        rest.remove_prefix(std::min(step.length, rest.size()));
        if (step.status != Utf8Step::Status::Character) {
            continue;
        }
        if (const std::optional<std::uint8_t> code = unicodeToPc(step.character)) {
            text += static_cast<char>(*code);
        }
    }
    return text;
}

// What the page's closing needs to reach while the program sleeps in a wait.
struct PageLesson {
    PageFileOps files;
    Program* program = nullptr;
};
PageLesson* g_lesson = nullptr;

}  // namespace

// Called by the page when it is being closed (or reloaded). The program is asleep in a wait, at
// a poll point, so its run state is whole; the score file it owes is written now, since the
// program will never wake again.
extern "C" EMSCRIPTEN_KEEPALIVE void talmiro_page_leaving() {
    if (g_lesson == nullptr || g_lesson->program == nullptr) {
        return;
    }
    g_lesson->files.setLeaving(true);
    try {
        g_lesson->program->saveOwedScores();
    } catch (const ProgramExit&) {
        // The page's file system cannot fail; should it ever, the page is going away regardless.
    }
    g_lesson->files.setLeaving(false);
}

int main(int argc, char** argv) {
    const ParsedOptions parsed = parsePageOptions(argc > 1 ? argv[1] : "");
    if (!parsed.error.empty()) {
        showOptionError(parsed.error);
        return 2;
    }
    const Options& options = parsed.options;

    setPageTitle(kProgramTitle);
    std::unique_ptr<Platform> platform = makeWebPlatform();
    ConsoleSettings consoleSettings;
    consoleSettings.pause_unit = std::chrono::microseconds(options.pause_unit_us);
    Console console(*platform, consoleSettings);
    ProgramSettings programSettings;
    if (options.credit) {
        programSettings.creditLine = pcText(*options.credit);
    }
    PageLesson lesson;
    Program program(console, programSettings, &lesson.files);
    lesson.program = &program;
    g_lesson = &lesson;

    announceLessonStarted();
    const int status = program.runProgram();
    g_lesson = nullptr;
    announceLessonEnded(status);
    return status;
}
