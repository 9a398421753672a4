#include "report/score_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "records/score_file_reader.h"

namespace talmiro {

namespace {

bool endsWithKvl(std::string_view name) {
    if (name.size() < 4) {
        return false;
    }
    std::string_view end = name.substr(name.size() - 4);
    return end[0] == '.' && (end[1] == 'K' || end[1] == 'k') && (end[2] == 'V' || end[2] == 'v') &&
           (end[3] == 'L' || end[3] == 'l');
}

// The file whole, or why not. A folder can hold anything under a score file's name: a pipe
// would block an ordinary open, so none is opened but plain files.
std::string readWhole(const std::filesystem::path& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a plain file";
    }
    // One byte more than the largest score file is enough to tell the file is not one.
    bytes.resize(kMaxScoreFileSize + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            bytes.clear();
            return std::string("cannot be read: ") + std::strerror(error);
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(filled);
    return {};
}

}  // namespace

std::optional<ScoreFileNameParts> scoreFileNameParts(std::string_view fileName) {
    if (endsWithKvl(fileName)) {
        return ScoreFileNameParts{std::string(fileName), 0};
    }
    // NAME.KVL.~N~ with N a positive whole number.
    if (fileName.size() < 4 || !fileName.ends_with('~')) {
        return std::nullopt;
    }
    const std::size_t open = fileName.rfind(".~", fileName.size() - 2);
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view digits = fileName.substr(open + 2, fileName.size() - open - 3);
    if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const std::string_view stem = fileName.substr(0, open);
    if (!endsWithKvl(stem)) {
        return std::nullopt;
    }
    return ScoreFileNameParts{std::string(stem), std::stoi(std::string(digits))};
}

ScoreFolder readScoreFolder(const std::filesystem::path& folder) {
    ScoreFolder result;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        result.error = error.message();
        return result;
    }
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::directory_entry& entry = *entries;
        const std::string name = entry.path().filename().string();
        std::optional<ScoreFileNameParts> parts = scoreFileNameParts(name);
        if (!parts) {
            continue;
        }
        FolderFile file;
        file.name = name;
        file.parts = std::move(*parts);
        file.unreadable = readWhole(entry.path(), file.bytes);
        result.files.push_back(std::move(file));
    }
    if (error) {
        result.error = error.message();
    }
    std::sort(result.files.begin(), result.files.end(),
              [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    return result;
}

}  // namespace talmiro
