/*
 * Packs the browser lesson, and a teacher's word list if one is given, into a SCORM zip file.
 * runPackageCommand parses the arguments, then checks the target, the list and the lesson's files
 * before it writes anything, so a refusal leaves the disk as it was. The entries are passed on as
 * pointers to bytes held in its own variables, which therefore have to outlive writeZip. The zip
 * is first written under a temporary name and then moved into place. Problems go to the error
 * stream, while the help text and the closing line go to the normal one.
 */
#include "program/package_command.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "console/exit_status.h"
#include "data/word_list_file.h"
#include "lessons/word_list_check.h"
#include "program/driver.h"
#include "server/web_files.h"

namespace talmiro {

namespace {

// As everywhere a list is read: far above any list of 100 words.
constexpr std::uintmax_t kMaxListBytes = 4 * 1024 * 1024;
// The folder of the package that holds a teacher's list, apart from the lesson's own files.
constexpr const char* kListFolder = "words/";

// The "=" is part of the match, so "--words" alone, or "--wordsize=3", is not taken for --words.
// `value` is written only on a match, and an empty value after "=" counts as one; callers decide
// whether to allow it.
bool takeValue(const std::string& arg, const std::string& option, std::string& value) {
    if (arg.compare(0, option.size() + 1, option + "=") != 0) {
        return false;
    }
    value = arg.substr(option.size() + 1);
    return true;
}

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// An address's part for a file name: what is not plainly safe in a URL, percent-encoded.
std::string urlEncoded(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The slash is kept so that a folder in the name stays a folder in the address. "words/my
        // list.txt" becomes "words/my%20list.txt": the blank is byte 32, whose halves are 2 and 0.
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    std::error_code code;
    // Asked before the file is opened, so that a large file picked by mistake is not loaded into
    // memory first.
    if (std::filesystem::is_regular_file(path, code) &&
        std::filesystem::file_size(path, code) > kMaxListBytes) {
        error = "talmiro: " + quoted(path) + " is larger than 4 MiB: that is no word list";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "talmiro: cannot read " + quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    // Read in binary mode, so the bytes that are checked as a list are the same bytes that go into
    // the package.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "talmiro: cannot read " + quoted(path);
        return false;
    }
    return true;
}

// The zip, written whole into `path` (a new file); empty when done, else why not.
std::string writeZip(const std::string& path,
                     const std::vector<std::pair<std::string, const std::string*>>& entries) {
    int code = 0;
    // ZIP_EXCL makes the call fail when the path exists, which is why the caller clears the
    // temporary name first.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        return why;
    }
    for (const auto& [name, bytes] : entries) {
        // The final 0 tells libzip not to free the buffer. It does not copy the bytes either, but
        // reads them in zip_close, so the strings behind `entries` must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, bytes->data(), bytes->size(), 0);
        if (source == nullptr ||
            zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it still
            // has to be freed here.
            if (source != nullptr) {
                zip_source_free(source);
            }
            // Copied into a string before zip_discard, because the message belongs to the archive
            // that is about to go.
            std::string why = zip_strerror(archive);
            zip_discard(archive);
            return why;
        }
    }
    // The file is written here and not in the loop above. When closing fails the archive stays
    // open, so it has to be discarded.
    if (zip_close(archive) < 0) {
        std::string why = zip_strerror(archive);
        zip_discard(archive);
        return why;
    }
    return "";
}

}  // namespace

// Stops at the first bad argument. --help returns at once, before the checks for the required
// options, so it works without --scorm and --out; arguments after it are not read.
ParsedPackageOptions parsePackageOptions(const std::vector<std::string>& arguments) {
    ParsedPackageOptions parsed;
    PackageOptions& o = parsed.options;
    // Records that --scorm was given, since the version field alone cannot tell a chosen version
    // from its initial value.
    bool versionGiven = false;
    for (const std::string& arg : arguments) {
        std::string value;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return parsed;
        } else if (takeValue(arg, "--scorm", value)) {
            if (value == "1.2") {
                o.version = ScormVersion::V1_2;
            } else if (value == "2004") {
                o.version = ScormVersion::V2004;
            } else {
                parsed.error = "talmiro: package: --scorm is 1.2 or 2004, not '" + value + "'";
                return parsed;
            }
            versionGiven = true;
        } else if (takeValue(arg, "--words", value)) {
            if (value.empty()) {
                parsed.error = "talmiro: package: --words needs a word-list file";
                return parsed;
            }
            o.words = value;
        } else if (takeValue(arg, "--title", value)) {
            // The manifest and the closing message carry the title as one line, so line breaks,
            // tabs and other control characters are refused, as is a title of blanks alone. Bytes
            // from 0x80 up pass, which lets UTF-8 titles through.
            const bool control = std::any_of(value.begin(), value.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
            });
            if (value.find_first_not_of(' ') == std::string::npos || control) {
                parsed.error = "talmiro: package: --title needs a title on one line";
                return parsed;
            }
            o.title = value;
        } else if (takeValue(arg, "--mastery", value)) {
            int n = -1;
            // The whole value must be a number: "80%" leaves `end` at the percent sign and is
            // refused. Both 0 and 100 are allowed.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n < 0 ||
                n > 100) {
                parsed.error =
                    "talmiro: package: --mastery is the passing score in percent, 0 "
                    "to 100, not '" +
                    value + "'";
                return parsed;
            }
            o.masteryPercent = n;
        } else if (takeValue(arg, "--section", value)) {
            // The login takes only its six sections, exactly as written.
            std::string upper;
            // Small letters are accepted and stored as capitals, so "opc" becomes "OPC". The
            // length is tested first in the condition below, which makes reading upper[2] valid.
            for (const char c : value) {
                upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            if (upper.size() != 3 || upper.compare(0, 2, "OP") != 0 || upper[2] < 'A' ||
                upper[2] > 'F') {
                parsed.error =
                    "talmiro: package: --section is one of OPA, OPB, OPC, OPD, OPE "
                    "and OPF, not '" +
                    value + "'";
                return parsed;
            }
            o.section = upper;
        } else if (arg == "--capitals") {
            o.capitals = true;
        } else if (takeValue(arg, "--out", value)) {
            if (value.empty()) {
                parsed.error = "talmiro: package: --out needs the zip file to write";
                return parsed;
            }
            o.out = value;
        } else if (arg == "--force") {
            o.force = true;
        } else if (takeValue(arg, "--web-root", value) && !value.empty()) {
            o.webRoot = value;
        } else {
            parsed.error = "talmiro: package: unknown option '" + arg + "'";
            return parsed;
        }
    }
    // Checked after the loop because the options may come in any order.
    if (!versionGiven) {
        parsed.error = "talmiro: package needs --scorm=1.2 or --scorm=2004";
    } else if (o.out.empty()) {
        parsed.error = "talmiro: package needs --out=FILE.zip";
    }
    return parsed;
}

std::string packageUsageText() {
    return "Usage: talmiro package --scorm=1.2|2004 [--words=FILE] [--title=TEXT]\n"
           "                       [--mastery=N] [--capitals] [--section=OPX]\n"
           "                       --out=FILE.zip [--force]\n"
           "The browser lesson as a package for a school's learning platform (SCORM): the\n"
           "platform shows it to its students and keeps each one's score in its gradebook.\n"
           "\n"
           "  --scorm=1.2|2004   the version of SCORM the platform takes (1.2 is taken by\n"
           "                     every platform; 2004 means the 4th edition)\n"
           "  --words=FILE       teach a teacher's word list (checked first, as by\n"
           "                     talmiro words check)\n"
           "  --title=TEXT       the lesson's title in the platform (default: the list's\n"
           "                     title, else TALMIRO)\n"
           "  --mastery=N        the score in percent that passes the lesson (default 80)\n"
           "  --capitals         letters typed as capitals\n"
           "  --section=OPX      the section typed into the login for every student (OPA\n"
           "                     to OPF); without it each student types it\n"
           "  --out=FILE.zip     the package to write\n"
           "  --force            replace FILE.zip when it exists\n"
           "  --web-root=DIR     the browser lesson's files (default: the installed ones)\n";
}

// Returns kRefused when the request cannot be met as given, and kNotDone when writing or moving
// the zip fails for another reason than a file already there.
int runPackageCommand(const std::vector<std::string>& arguments, std::ostream& out,
                      std::ostream& errors) {
    const ParsedPackageOptions parsed = parsePackageOptions(arguments);
    if (!parsed.error.empty()) {
        errors << parsed.error << "\n(see talmiro package --help)\n";
        return exit_status::kRefused;
    }
    const PackageOptions& o = parsed.options;
    if (o.help) {
        out << packageUsageText();
        return exit_status::kOk;
    }
    std::error_code code;
    const std::filesystem::path outPath(o.out);
    // symlink_status does not follow links, so a symbolic link whose target is gone still counts
    // as existing. This is an early answer before the work begins; the move at the end tests
    // again.
    if (!o.force && std::filesystem::exists(std::filesystem::symlink_status(outPath, code))) {
        errors << "talmiro: package: " << quoted(o.out)
               << " exists already (--force replaces it)\n";
        return exit_status::kRefused;
    }
    // Applies with --force too, as a folder cannot be replaced by a file.
    if (std::filesystem::is_directory(outPath, code)) {
        errors << "talmiro: package: " << quoted(o.out) << " is a folder, not a zip file\n";
        return exit_status::kRefused;
    }

    // Declared out here and not inside the block below because `entries` later points to
    // listBytes. An empty listName means further down that no list is packed.
    std::string listBytes;
    std::string listName;
    std::string title = o.title.value_or("");
    if (o.words) {
        std::string error;
        if (!readWholeFile(*o.words, listBytes, error)) {
            errors << error << "\n";
            return exit_status::kRefused;
        }
        const WordList list = checkWordList(listBytes, *o.words);
        // Printed before the decision, so the teacher sees the problems found whether or not the
        // list is refused.
        errors << problemLines(list, *o.words);
        if (!list.teachable()) {
            errors << summaryLine(list) << ": the list cannot be taught, so it is not packed\n";
            return exit_status::kRefused;
        }
        // Only the last part of the path goes into the package, so the teacher's folders do not
        // show in it.
        listName = std::filesystem::path(*o.words).filename().string();
        if (title.empty()) {
            title = list.title;
        }
    }
    // The last of three sources: --title comes first, then the title in the list, then the
    // program's own.
    if (title.empty()) {
        title = kProgramTitle;
    }

    const std::string webRoot = o.webRoot ? *o.webRoot : installedWebRoot();
    if (webRoot.empty()) {
        errors << "talmiro: package: the browser lesson's files are not installed: give their "
                  "folder with --web-root=DIR\n";
        return exit_status::kRefused;
    }
    std::string problem;
    const WebFiles web = loadWebFiles(webRoot, problem);
    if (!problem.empty()) {
        errors << "talmiro: package: " << problem << "\n";
        return exit_status::kRefused;
    }

    ManifestSettings manifest;
    manifest.version = o.version;
    manifest.title = title;
    manifest.masteryPercent = o.masteryPercent;
    // The launch address carries the options into the lesson. With a list "my list.txt",
    // --capitals and --section=OPC it becomes
    // "index.html?scorm=1.2&words=words/my%20list.txt&capitals=1&section=OPC".
    manifest.launch =
        std::string("index.html?scorm=") + (o.version == ScormVersion::V1_2 ? "1.2" : "2004");
    if (!listName.empty()) {
        manifest.launch += "&words=" + urlEncoded(kListFolder + listName);
    }
    if (o.capitals) {
        manifest.launch += "&capitals=1";
    }
    if (o.section) {
        manifest.launch += "&section=" + *o.section;
    }
    std::vector<std::pair<std::string, const std::string*>> entries;
    // The loop binds by reference, so &file.bytes points into `web` itself; with a copy the
    // pointer would dangle after each round.
    for (const auto& [name, file] : web.byName) {
        manifest.files.push_back(name);
        entries.emplace_back(name, &file.bytes);
    }
    if (!listName.empty()) {
        // The manifest names files by address and so takes the encoded form, while the zip entry
        // below keeps the real file name.
        manifest.files.push_back(urlEncoded(kListFolder + listName));
        entries.emplace_back(kListFolder + listName, &listBytes);
    }
    const std::string manifestText = scormManifest(manifest);
    // Added last because its text lists the other files, yet placed first in the archive. It does
    // not list itself.
    entries.insert(entries.begin(), {"imsmanifest.xml", &manifestText});

    // Written beside its place and moved there whole: a package is never left half-written,
    // and one that was there is replaced only by a finished one.
    const std::string temporary = o.out + ".partial-" + std::to_string(::getpid());
    // A file left under this name by an earlier process with the same number would make writeZip
    // fail.
    std::remove(temporary.c_str());
    if (const std::string why = writeZip(temporary, entries); !why.empty()) {
        std::remove(temporary.c_str());
        errors << "talmiro: package: cannot write " << quoted(o.out) << ": " << why << "\n";
        return exit_status::kNotDone;
    }
    // rename replaces an existing file in one step. link fails with EEXIST instead, so without
    // --force a file that appeared since the first check is not overwritten. Both need the two
    // names on one file system, which writing beside the target provides.
    const bool moved = o.force ? std::rename(temporary.c_str(), o.out.c_str()) == 0
                               : ::link(temporary.c_str(), o.out.c_str()) == 0;
    // Saved at once, as the remove that follows may change errno.
    const int moveError = errno;
    // After link the zip has two names and this drops the temporary one; after a successful rename
    // there is nothing left to remove, and after a failed move it clears the unused zip.
    std::remove(temporary.c_str());
    if (!moved) {
        errors << "talmiro: package: cannot write " << quoted(o.out) << ": "
               << (moveError == EEXIST ? "it exists already (--force replaces it)"
                                       : std::strerror(moveError))
               << "\n";
        return moveError == EEXIST ? exit_status::kRefused : exit_status::kNotDone;
    }
    out << "talmiro: " << o.out << ": SCORM " << (o.version == ScormVersion::V1_2 ? "1.2" : "2004")
        << " package of \"" << title << "\", passed at " << o.masteryPercent << "%\n";
    return exit_status::kOk;
}

}  // namespace talmiro
