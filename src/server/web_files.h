// The browser lesson's static files, read once from the web root at start: only the plain files
// at its top level are served, by their names, so that no request can reach anything else.
#pragma once

#include <map>
#include <string>

namespace talmiro {

struct WebFile {
    std::string contentType;
    std::string bytes;
};

struct WebFiles {
    std::map<std::string, WebFile> byName;  // "index.html", "talmiro.js", ...
};

// Reads the folder; on failure `problem` says why (no folder, no index.html, unreadable).
WebFiles loadWebFiles(const std::string& folder, std::string& problem);

}  // namespace talmiro
