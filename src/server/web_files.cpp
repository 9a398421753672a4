#include "server/web_files.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace talmiro {

namespace {

struct LessonFile {
    const char* name;
    const char* contentType;
    bool required;
};

// The files the web build puts in its page folder: the page, its scripts (the page's own, the
// screen reader's text, speech, its word list's and a learning platform's), the compiled program
// and its loader, and the icon.
constexpr std::array<LessonFile, 9> kLessonFiles{{
    {"index.html", "text/html; charset=utf-8", true},
    {"page.js", "text/javascript; charset=utf-8", true},
    {"screen_reader.js", "text/javascript; charset=utf-8", false},
    {"speech.js", "text/javascript; charset=utf-8", false},
    {"word_list.js", "text/javascript; charset=utf-8", false},
    {"lms.js", "text/javascript; charset=utf-8", false},
    {"talmiro.js", "text/javascript; charset=utf-8", true},
    {"talmiro.wasm", "application/wasm", true},
    {"icon.svg", "image/svg+xml", false},
}};

std::string missingFiles(const std::string& folder) {
    std::string missing;
    for (const LessonFile& file : kLessonFiles) {
        std::error_code error;
        if (file.required && !std::filesystem::is_regular_file(folder + "/" + file.name, error)) {
            missing += missing.empty() ? "" : ", ";
            missing += file.name;
        }
    }
    return missing;
}

}  // namespace

bool holdsBuiltLesson(const std::string& folder) {
    return missingFiles(folder).empty();
}

std::string installedWebRoot() {
    std::vector<std::string> candidates;
    if (std::string(TALMIRO_WEB_ROOT).size() > 0) {
        candidates.emplace_back(TALMIRO_WEB_ROOT);
    }
    // The folder of the running program, for a web folder beside it in a build tree.
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::string here = self.parent_path().string();
        candidates.push_back(here + "/web");
        // An installed tree moved elsewhere, or unpacked for a look.
        candidates.push_back(here + "/../share/talmiro/web");
        candidates.push_back(here + "/../build-web/page");
    }
    for (const std::string& candidate : candidates) {
        if (holdsBuiltLesson(candidate)) {
            return candidate;
        }
    }
    return "";
}

WebFiles loadWebFiles(const std::string& folder, std::string& problem) {
    WebFiles files;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        problem = "the web folder " + folder + " does not exist";
        return files;
    }
    const std::string missing = missingFiles(folder);
    if (!missing.empty()) {
        problem = folder + " holds no built browser lesson (" + missing +
                  " missing): give the folder the web build makes with --web-root=DIR";
        return files;
    }
    for (const LessonFile& file : kLessonFiles) {
        const std::filesystem::path path = std::filesystem::path(folder) / file.name;
        if (!std::filesystem::is_regular_file(path, error)) {
            continue;  // an optional file the build left out
        }
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) {
            problem = "cannot read " + path.string();
            return files;
        }
        files.byName[file.name] = {file.contentType, std::move(bytes)};
    }
    return files;
}

std::string secretInside(const std::string& folder, const std::vector<std::string>& secrets) {
    std::error_code error;
    // Links resolved on both sides, so that neither a linked web folder nor a linked secret
    // hides where the file really lies.
    const std::filesystem::path root = std::filesystem::weakly_canonical(folder, error);
    if (error) {
        return "";
    }
    for (const std::string& secret : secrets) {
        if (secret.empty()) {
            continue;
        }
        const std::filesystem::path path =
            std::filesystem::weakly_canonical(std::filesystem::absolute(secret, error), error);
        if (error) {
            continue;
        }
        const auto [rootEnd, pathAt] =
            std::mismatch(root.begin(), root.end(), path.begin(), path.end());
        if (rootEnd == root.end() || (std::next(rootEnd) == root.end() && rootEnd->empty())) {
            return secret;
        }
    }
    return "";
}

}  // namespace talmiro
