// The browser lesson's static files, read once from the web root at start. Only the lesson's own
// files are served, each by its name from a fixed list: whatever else lies in the folder (a
// teacher's notes, a key, an editor's backup) is never read, so no request can reach it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace talmiro {

struct WebFile {
    std::string contentType;
    std::string bytes;
};

struct WebFiles {
    std::map<std::string, WebFile> byName;  // "index.html", "talmiro.js", ...
};

// True when the folder holds the built lesson (its page and its program).
bool holdsBuiltLesson(const std::string& folder);

// The installed browser lesson's folder (or the web build's, beside a build tree); empty when
// none holds a built lesson.
std::string installedWebRoot();

// Reads the lesson's files from the folder; on failure `problem` says why in one line (no
// folder, the built lesson missing, a file unreadable).
WebFiles loadWebFiles(const std::string& folder, std::string& problem);

// The first of `secrets` (paths of files that must never be served: codes, keys) that lies in
// the folder or below it, whether it exists yet or not; empty when none does.
std::string secretInside(const std::string& folder, const std::vector<std::string>& secrets);

}  // namespace talmiro
