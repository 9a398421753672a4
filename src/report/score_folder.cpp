#include "report/score_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "records/score_file_format.h"
#include "records/system_errors.h"

namespace talmiro {

FolderHandle::FolderHandle(const std::filesystem::path& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// A folder can hold anything under a score file's name: a pipe would block an ordinary open,
// so none is opened but plain files.
std::string readPlainFileAt(int folder, const char* name, std::size_t limit, std::string& bytes) {
    const int fd = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return "cannot be read: " + systemErrorWords(errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a plain file";
    }
    // The buffer is the file's own size and a byte more, which tells that it has grown; one
    // byte more than the limit is enough to tell the file is too large. Sized to the limit
    // instead, ten thousand files would hold the limit each.
    const auto size = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
    bytes.resize(std::min(size, limit) + 1);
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
            return "cannot be read: " + systemErrorWords(error);
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
        // A plain file read short of what was asked has ended there: the read that would only
        // say so again is one of tens of thousands in a large folder.
        if (filled == size && filled < bytes.size()) {
            break;
        }
        if (filled == bytes.size() && bytes.size() <= limit) {
            bytes.resize(limit + 1);  // grown since it was looked at
        }
    }
    ::close(fd);
    bytes.resize(filled);
    return {};
}

std::string readPlainFile(const std::filesystem::path& path, std::size_t limit,
                          std::string& bytes) {
    return readPlainFileAt(AT_FDCWD, path.c_str(), limit, bytes);
}

std::optional<ScoreFileNameParts> scoreFileNameParts(std::string_view fileName) {
    if (endsWithScoreFileSuffix(fileName, true)) {
        return ScoreFileNameParts{std::string(fileName), 0};
    }
    const std::optional<BackupNameParts> backup = splitBackupName(fileName);
    if (!backup || !endsWithScoreFileSuffix(backup->name, true)) {
        return std::nullopt;
    }
    return ScoreFileNameParts{std::string(backup->name), static_cast<int>(backup->number)};
}

ScoreFolder readScoreFolder(const std::filesystem::path& folder) {
    ScoreFolder result;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        result.error = systemErrorWords(error.value());
        return result;
    }
    // Each file opened by its name in the folder, not by the whole path looked up again.
    const FolderHandle handle(folder);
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
        file.unreadable =
            handle.open()
                ? readPlainFileAt(handle.fd(), name.c_str(), kMaxScoreFileSize, file.bytes)
                : readPlainFile(entry.path(), kMaxScoreFileSize, file.bytes);
        result.files.push_back(std::move(file));
    }
    if (error) {
        result.error = systemErrorWords(error.value());
    }
    std::sort(result.files.begin(), result.files.end(),
              [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    return result;
}

}  // namespace talmiro
