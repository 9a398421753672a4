/*
 * Carries out the words subcommands and reads a teacher's list for the lesson. The list paths
 * share one course: the file is read whole within a size limit, its bytes go through
 * checkWordList, and only a teachable list is turned into table items. Export goes the other way,
 * from the built-in table to text. What was asked for goes to the output stream and failures go to
 * the error stream, so output can be redirected without mixing the two.
 */
#include "program/words_command.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "console/exit_status.h"
#include "console/pc_charset.h"
#include "console/utf8.h"
#include "data/word_list_file.h"
#include "data/word_table.h"
#include "lessons/word_list_check.h"
#include "lessons/word_preview.h"

namespace talmiro {

namespace {

// Far above any list of 100 words; what is larger is no word list, and is not read whole.
constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;

const char* kUsage =
    "Usage: talmiro words check FILE\n"
    "       talmiro words export [FILE]\n"
    "       talmiro words show FILE [N]\n"
    "A teacher's own word list, taught with talmiro --words=FILE.\n"
    "\n"
    "  check FILE     every problem of the list, one line each (FILE:LINE: message),\n"
    "                 and a summary; status 0 when the list can be taught, 1 when\n"
    "                 it cannot\n"
    "  export [FILE]  the built-in words as a word-list file to start from (to\n"
    "                 standard output without FILE; an existing FILE is never\n"
    "                 overwritten)\n"
    "  show FILE [N]  word N's word screen and hint screen as the lesson shows them,\n"
    "                 or every word's\n"
    "\n"
    "The file is UTF-8 text, saved by a spreadsheet as CSV or tab-separated text:\n"
    "a header row naming the columns word, root, affix, affix kind, word class,\n"
    "second class and hint (and optionally title), then one row per word, 1 to 100\n"
    "words. See the README.\n";

// Test ok before using bytes: a read that failed part way leaves what it had got so far in them.
// The error is a whole message without its line end.
struct FileRead {
    bool ok = false;
    std::string bytes;
    std::string error;
};

std::string quotedName(const std::string& path) {
    return "'" + path + "'";
}

// The limit is tested after each piece, so memory holds at most one buffer more than the limit. A
// file of exactly 4 MiB is accepted, and one byte more is refused.
FileRead readFile(const std::string& path) {
    FileRead read;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        read.error = "talmiro: cannot read " + quotedName(path) + ": " + std::strerror(errno);
        return read;
    }
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        read.bytes.append(buffer, got);
        if (read.bytes.size() > kMaxFileBytes) {
            read.error = "talmiro: " + quotedName(path) + " is larger than " +
                         std::to_string(kMaxFileBytes / (1024 * 1024)) +
                         " MiB: that is no word list";
            return read;
        }
    }
    // A count of 0 from fread means either the end of the file or a failure, and only ferror tells
    // them apart. A directory is a case in point: Linux opens it for reading and then fails the
    // read.
    if (std::ferror(file.get())) {
        read.error = "talmiro: cannot read " + quotedName(path) + ": " + std::strerror(errno);
        return read;
    }
    read.ok = true;
    return read;
}

// The cast matters where plain char is signed: a byte above 127 would otherwise be negative.
std::string utf8FromPc(std::string_view pc) {
    std::string text;
    for (const char c : pc) {
        appendUtf8(text, pcToUnicode(static_cast<std::uint8_t>(c)));
    }
    return text;
}

// Here the problems are the result asked for, so they go to the output stream even when the list
// fails. Only a file that cannot be read is reported on the error stream, with a status of its
// own.
int checkCommand(const std::string& path, std::ostream& out, std::ostream& errors) {
    const FileRead file = readFile(path);
    if (!file.ok) {
        errors << file.error << "\n";
        return exit_status::kRefused;
    }
    const WordList list = checkWordList(file.bytes, path);
    out << problemLines(list, path) << summaryLine(list) << "\n";
    return list.teachable() ? 0 : 1;
}

int exportCommand(const std::vector<std::string>& arguments, std::ostream& out,
                  std::ostream& errors) {
    WordTable table;
    ClassDescriptions descriptions;
    loadWordTable(table, descriptions);
    // No title: a teacher's edited copy is named by its file until the teacher names it.
    const std::string text = writeWordList(table, "");
    if (arguments.empty()) {
        out << text;
        return exit_status::kOk;
    }
    const std::string& path = arguments.front();
    // "x": a teacher's edited list of the same name is never replaced.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wbx"),
                                                         &std::fclose);
    if (!file) {
        // With "x" in the mode, fopen fails with EEXIST for a name already taken, which gets a
        // plainer message than the system's.
        errors << "talmiro: cannot write " << quotedName(path) << ": "
               << (errno == EEXIST ? "the file exists already (export writes a new file only)"
                                   : std::strerror(errno))
               << "\n";
        return exit_status::kNotDone;
    }
    // The write and the close are separate steps so that the file is closed even after a short
    // write.
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    // fclose flushes what is still buffered, so a full disk may show only here. release() gives up
    // ownership first; otherwise the pointer would close the file a second time.
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) {
        errors << "talmiro: cannot write " << quotedName(path) << ": " << std::strerror(errno)
               << "\n";
        // The exclusive open means this call made the file, so removing the partial copy does not
        // cost the teacher an earlier list. It also lets the same command be tried again.
        std::remove(path.c_str());
        return exit_status::kNotDone;
    }
    return exit_status::kOk;
}

int showCommand(const std::vector<std::string>& arguments, std::ostream& out,
                std::ostream& errors) {
    const std::string& path = arguments.front();
    const FileRead file = readFile(path);
    if (!file.ok) {
        errors << file.error << "\n";
        return exit_status::kRefused;
    }
    const WordList list = checkWordList(file.bytes, path);
    if (!list.teachable()) {
        errors << problemLines(list, path) << summaryLine(list) << "\n";
        return exit_status::kNotDone;
    }
    // A teachable list may still have warnings; they go to the error stream to keep the pictures
    // on their own.
    errors << problemLines(list, path);
    const int count = static_cast<int>(list.words.size());
    int first = 1;
    int last = count;
    if (arguments.size() == 2) {
        const std::string& value = arguments[1];
        int n = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // from_chars stops at the first character that is no digit, so the end must be compared
        // too. For a list of 12 words, "12" is taken, "3x" stops at the x and is refused, and "0"
        // and "13" are out of range. A number too large for int is reported through ec.
        if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n < 1 ||
            n > count) {
            errors << "talmiro: words show: N is a word's number, 1 to " << count << ", not '"
                   << value << "'\n";
            return exit_status::kRefused;
        }
        first = last = n;
    }
    // The whole list is played even when one word is asked for, because its screens exist only as
    // stops in the drill.
    const std::vector<WordScreens> screens = previewWords(wordTableItems(list));
    // Words count from 1 and both vectors from 0. The second bound is needed because previewWords
    // may return fewer screens than there are words.
    for (int n = first; n <= last && n <= static_cast<int>(screens.size()); ++n) {
        const std::string heading = "Word " + std::to_string(n) + " of " + std::to_string(count) +
                                    ", " + utf8FromPc(list.words[n - 1].entry.word) + ": the ";
        out << heading << "word screen\n"
            << screenPicture(screens[n - 1].wordScreen) << heading << "hint screen\n"
            << screenPicture(screens[n - 1].hintScreen);
    }
    return exit_status::kOk;
}

}  // namespace

int runWordsCommand(const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& errors) {
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        out << kUsage;
        return exit_status::kOk;
    }
    const std::string command = arguments.empty() ? std::string() : arguments[0];
    // With no arguments the range must start at begin() itself, since one step further would pass
    // the end.
    const std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1),
                                        arguments.end());
    if (command == "check" && rest.size() == 1) {
        return checkCommand(rest[0], out, errors);
    }
    if (command == "export" && rest.size() <= 1) {
        return exportCommand(rest, out, errors);
    }
    if (command == "show" && (rest.size() == 1 || rest.size() == 2)) {
        return showCommand(rest, out, errors);
    }
    // A known command reaches this point only with a wrong number of arguments: "export a b" gets
    // that message, "list" is named as unknown, and no command at all gets the list of choices.
    errors << (command == "check" || command == "export" || command == "show"
                   ? "talmiro: words " + command + ": wrong number of arguments"
               : command.empty() ? std::string("talmiro: words needs check, export or show")
                                 : "talmiro: words has no command '" + command + "'")
           << "\n"
           << kUsage;
    return exit_status::kRefused;
}

// On false, items, bytes and title keep what they held; only the report is written. On true the
// report may still hold warnings, so callers should show it either way.
bool readListForLesson(const std::string& path, std::vector<std::string>& items,
                       std::string& report, std::string* bytes, std::string* title) {
    const FileRead file = readFile(path);
    if (!file.ok) {
        report = file.error + "\n";
        return false;
    }
    const WordList list = checkWordList(file.bytes, path);
    report = problemLines(list, path);
    if (!list.teachable()) {
        report += summaryLine(list) + ": the list cannot be taught\n";
        return false;
    }
    items = wordTableItems(list);
    if (bytes != nullptr) {
        *bytes = file.bytes;
    }
    if (title != nullptr) {
        *title = list.title;
    }
    return true;
}

}  // namespace talmiro
