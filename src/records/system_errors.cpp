#include "records/system_errors.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace talmiro {

namespace {

struct SystemError {
    int errnoValue;
    int code;       // for a failed write, sync, close or read
    int entryCode;  // for a failed create, link or rename
    std::string_view words;
};

using namespace file_error;

// The one table from the system's failure to the program's answers. A write that makes no
// progress has no errno of its own; the writer reports it as DiskFull directly.
constexpr SystemError kSystemErrors[] = {
    // ENOENT: the current directory was removed, or the score folder is missing.
    {ENOENT, PathNotFound, PathNotFound, "the folder does not exist"},
    {ENOTDIR, PathNotFound, PathNotFound, "it is not a folder"},
    {EMFILE, TooManyFiles, TooManyFiles, "too many open files"},
    {ENFILE, TooManyFiles, TooManyFiles, "too many open files"},
    // A read-only file of that name, a locked directory.
    {EACCES, AccessDenied, AccessDenied, "permission denied"},
    {EPERM, AccessDenied, AccessDenied, "permission denied"},
    {EISDIR, AccessDenied, AccessDenied, "a folder has that name"},
    {ENOSPC, DiskFull, AccessDenied, "the disk is full"},
    {EDQUOT, DiskFull, AccessDenied, "the disk is full"},
    {EFBIG, DiskFull, DiskFull, "the disk is full"},
    {EROFS, WriteProtected, WriteProtected, "read-only file system"},
    {ENOMEDIUM, NotReady, NotReady, "no disk in the drive"},
    {EIO, MediaError, MediaError, "a disk error"},
    {ENXIO, DeviceFailure, DeviceFailure, "the device failed"},
    {ENODEV, DeviceFailure, DeviceFailure, "the device failed"},
};

const SystemError* find(int errnoValue) {
    for (const SystemError& entry : kSystemErrors) {
        if (entry.errnoValue == errnoValue) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

int fileErrorCode(int errnoValue) {
    const SystemError* entry = find(errnoValue);
    return entry != nullptr ? entry->code : General;
}

int entryErrorCode(int errnoValue) {
    const SystemError* entry = find(errnoValue);
    return entry != nullptr ? entry->entryCode : General;
}

std::string systemErrorWords(int errnoValue) {
    const SystemError* entry = find(errnoValue);
    return entry != nullptr ? std::string(entry->words) : std::strerror(errnoValue);
}

std::string fileErrorWords(int code) {
    // The first row of a code names its plainest cause.
    for (const SystemError& entry : kSystemErrors) {
        if (entry.code == code) {
            return std::string(entry.words);
        }
    }
    return "the file system failed";
}

}  // namespace talmiro
