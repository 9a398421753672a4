// Finding and reading the score files of a folder: the current files (NAME.KVL) and the
// numbered backups of earlier saves (NAME.KVL.~N~).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/save_record.h"

namespace talmiro {

struct ScoreFileNameParts {
    std::string stem;  // NAME.KVL, letters as on disk
    int backup = 0;    // N of NAME.KVL.~N~; 0 for the current file
};

// The parts of a name that looks like a score file's, ".KVL" in any case (a copy through
// another system may have turned it into small letters); nothing for any other name.
std::optional<ScoreFileNameParts> scoreFileNameParts(std::string_view fileName);

struct FolderFile {
    std::string name;  // as in the folder
    ScoreFileNameParts parts;
    std::string bytes;
    std::string unreadable;  // why the file could not be read; empty when `bytes` holds it
    std::optional<SaveRecord> details;  // the record kept beside it, where there is one
};

struct ScoreFolder {
    std::vector<FolderFile> files;  // sorted by name
    std::string error;              // the folder itself could not be listed
};

// The whole of a plain file, read into `bytes` up to one byte more than `limit` (so that a
// larger file shows as larger); why not, in words ("cannot be read: ..."), when it could not be.
std::string readPlainFile(const std::filesystem::path& path, std::size_t limit, std::string& bytes);
// The same for `name` in the folder open as `folder` (a descriptor, or AT_FDCWD).
std::string readPlainFileAt(int folder, const char* name, std::size_t limit, std::string& bytes);

// A folder held open, so that its files are opened by their names in it.
class FolderHandle {
public:
    explicit FolderHandle(const std::filesystem::path& folder);
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    bool open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Every file of the folder whose name looks like a score file's, read whole (up to a little
// more than any score file can be, enough to tell that it is too large).
ScoreFolder readScoreFolder(const std::filesystem::path& folder);

}  // namespace talmiro
