#include <cerrno>

#include "records/score_file.h"

namespace talmiro {

namespace {

struct ErrnoCode {
    int errnoValue;
    int code;
};

// The one table from the system's failure to the program's error code. A write that makes no
// progress has no errno of its own; the writer reports it as DiskFull directly.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, file_error::PathNotFound},  // the current directory was removed
    {ENOTDIR, file_error::PathNotFound},
    {EMFILE, file_error::TooManyFiles},
    {ENFILE, file_error::TooManyFiles},
    {EACCES, file_error::AccessDenied},  // a read-only file of that name, a locked directory
    {EPERM, file_error::AccessDenied},
    {EISDIR, file_error::AccessDenied},  // a directory of that name
    {ENOSPC, file_error::DiskFull},
    {EDQUOT, file_error::DiskFull},
    {EFBIG, file_error::DiskFull},
    {EROFS, file_error::WriteProtected},
    {ENOMEDIUM, file_error::NotReady},
    {EIO, file_error::MediaError},
    {ENXIO, file_error::DeviceFailure},
    {ENODEV, file_error::DeviceFailure},
};

}  // namespace

int fileErrorCode(int errnoValue) {
    for (const ErrnoCode& entry : kErrnoCodes) {
        if (entry.errnoValue == errnoValue) {
            return entry.code;
        }
    }
    return file_error::General;
}

int entryErrorCode(int errnoValue) {
    if (errnoValue == ENOSPC || errnoValue == EDQUOT) {
        return file_error::AccessDenied;
    }
    return fileErrorCode(errnoValue);
}

}  // namespace talmiro
