#include "server/web_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace talmiro {

namespace {

std::string contentTypeOf(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    if (ext == ".html") {
        return "text/html; charset=utf-8";
    }
    if (ext == ".js") {
        return "text/javascript; charset=utf-8";
    }
    if (ext == ".wasm") {
        return "application/wasm";
    }
    if (ext == ".css") {
        return "text/css; charset=utf-8";
    }
    if (ext == ".png") {
        return "image/png";
    }
    if (ext == ".svg") {
        return "image/svg+xml";
    }
    if (ext == ".ico") {
        return "image/x-icon";
    }
    if (ext == ".json" || ext == ".webmanifest") {
        return "application/json";
    }
    return "application/octet-stream";
}

}  // namespace

WebFiles loadWebFiles(const std::string& folder, std::string& problem) {
    WebFiles files;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        problem = "the web folder " + folder + " does not exist";
        return files;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // Hidden files (an editor's backup, a version-control folder) are never served.
        if (name.empty() || name[0] == '.' || !entry.is_regular_file(error)) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) {
            problem = "cannot read " + entry.path().string();
            return files;
        }
        files.byName[name] = {contentTypeOf(entry.path()), std::move(bytes)};
    }
    if (error) {
        problem = "cannot read the web folder " + folder + ": " + error.message();
    } else if (!files.byName.count("index.html")) {
        problem = "the web folder " + folder + " has no index.html";
    }
    return files;
}

}  // namespace talmiro
