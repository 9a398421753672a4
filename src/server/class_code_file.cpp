#include "server/class_code_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "server/access_codes.h"

namespace talmiro {

namespace {

constexpr int kNewCodeLength = 8;
constexpr int kNewTeacherCodeLength = 10;
constexpr std::size_t kShortestCode = 8;
constexpr std::size_t kLongestCode = 64;

// What a kept file holds, for its messages.
struct CodeKind {
    const char* what;     // "the class code"
    const char* renewal;  // the option that makes a new one
    int newLength;
};

constexpr CodeKind kClassCode{"the class code", "--new-class-code", kNewCodeLength};
constexpr CodeKind kTeacherCode{"the teacher's code", "--new-teacher-code", kNewTeacherCodeLength};

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string systemReason() {
    return std::strerror(errno);
}

bool writeWhole(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes a new code into a file that must not exist yet; durable before it is used, since a
// code printed but lost at a power cut would strand every link given out.
// Returns 0 or the errno of the step that failed.
int writeNewFile(const std::string& path, const std::string& code) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    const bool written = writeWhole(fd, code + "\n") && ::fsync(fd) == 0;
    const int error = written ? 0 : (errno != 0 ? errno : EIO);
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
    }
    return error;
}

// Writes a new code into `path`, which must not exist yet, so that it appears whole: written
// and synced beside it, then linked into its place. A server that starts at the same moment
// and finds the file reads the code, never a file still empty. Returns 0 or the errno of the
// step that failed (EEXIST: another made it first).
int placeNewFile(const std::string& path, const std::string& code) {
    const std::string beside = path + ".new-" + randomCode(12);
    const int error = writeNewFile(beside, code);
    if (error != 0) {
        return error;
    }
    const int linked = ::link(beside.c_str(), path.c_str()) == 0 ? 0 : errno;
    ::unlink(beside.c_str());
    if (linked == EPERM || linked == ENOTSUP || linked == EOPNOTSUPP) {
        // A file system without links: made in place, as the only way left.
        return writeNewFile(path, code);
    }
    return linked;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

KeptClassCode made(const CodeKind& kind, const std::string& path, std::string code, int error) {
    KeptClassCode kept;
    if (error != 0) {
        kept.problem = std::string("talmiro: cannot keep ") + kind.what + " in " + path + ": " +
                       std::strerror(error);
        return kept;
    }
    syncFolder(folderOf(path));
    kept.code = std::move(code);
    kept.made = true;
    return kept;
}

KeptClassCode readKept(const CodeKind& kind, const std::string& path, int fd) {
    KeptClassCode kept;
    const std::string file = std::string(kind.what) + " file " + path;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        kept.problem = "talmiro: cannot read " + file + ": " + systemReason();
        return kept;
    }
    if (!S_ISREG(status.st_mode)) {
        kept.problem = "talmiro: " + file + " is not a plain file";
        return kept;
    }
    if (status.st_uid != ::geteuid()) {
        kept.problem = "talmiro: " + file + " belongs to another user; it must be yours alone";
        kept.othersFile = true;
        return kept;
    }
    if (status.st_mode & 077) {
        kept.problem = "talmiro: " + file + " may be read or changed by others (mode " +
                       octal(status.st_mode) + "); make it yours alone with chmod 600 " + path;
        return kept;
    }
    char bytes[kLongestCode + 3];
    std::size_t size = 0;
    while (size < sizeof(bytes)) {
        const ssize_t n = ::read(fd, bytes + size, sizeof(bytes) - size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            kept.problem = "talmiro: cannot read " + file + ": " + systemReason();
            return kept;
        }
        if (n == 0) {
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    std::string code(bytes, size);
    if (!code.empty() && code.back() == '\n') {
        code.pop_back();
        if (!code.empty() && code.back() == '\r') {
            code.pop_back();
        }
    }
    if (!isWellFormedClassCode(code)) {
        kept.problem = "talmiro: " + file + " must hold one line of " +
                       std::to_string(kShortestCode) + " to " + std::to_string(kLongestCode) +
                       " letters, digits, '-' or '_' (" + kind.renewal + " makes a new one)";
        return kept;
    }
    kept.code = std::move(code);
    return kept;
}

KeptClassCode keepCode(const CodeKind& kind, const std::string& path, bool make = true) {
    // Not following a link, and not waiting on a named pipe put in the file's place.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        KeptClassCode kept = readKept(kind, path, fd);
        ::close(fd);
        return kept;
    }
    KeptClassCode kept;
    if (errno == ELOOP) {
        kept.problem = "talmiro: " + std::string(kind.what) + " file " + path +
                       " is a symbolic link, not a plain file";
        return kept;
    }
    if (errno != ENOENT) {
        kept.othersFile = errno == EACCES;
        kept.problem = "talmiro: cannot read " + std::string(kind.what) + " file " + path + ": " +
                       systemReason();
        return kept;
    }
    if (!make) {
        kept.missing = true;
        return kept;
    }
    std::string code = randomCode(kind.newLength);
    const int error = placeNewFile(path, code);
    if (error == EEXIST) {
        // Made by someone else between the two calls: it is read like any kept file.
        return keepCode(kind, path);
    }
    return made(kind, path, std::move(code), error);
}

std::string renewCode(const CodeKind& kind, const std::string& path, const std::string& code) {
    // Written beside the file and renamed over it: the old code stays whole until the new one
    // is on disk, and a link in the old file's place is replaced, not followed.
    const std::string fresh = path + ".new";
    ::unlink(fresh.c_str());
    int error = writeNewFile(fresh, code);
    if (error == 0 && ::rename(fresh.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(fresh.c_str());
    }
    return made(kind, path, code, error).problem;
}

}  // namespace

bool isWellFormedClassCode(const std::string& code) {
    if (code.size() < kShortestCode || code.size() > kLongestCode) {
        return false;
    }
    for (const char c : code) {
        const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!fits) {
            return false;
        }
    }
    return true;
}

std::string newClassCode() {
    return randomCode(kNewCodeLength);
}

std::string newTeacherCode() {
    return randomCode(kNewTeacherCodeLength);
}

KeptClassCode keepClassCode(const std::string& path) {
    return keepCode(kClassCode, path);
}

std::string renewClassCode(const std::string& path, const std::string& code) {
    return renewCode(kClassCode, path, code);
}

KeptClassCode keepTeacherCode(const std::string& path) {
    return keepCode(kTeacherCode, path);
}

KeptClassCode readTeacherCode(const std::string& path) {
    return keepCode(kTeacherCode, path, false);
}

std::string renewTeacherCode(const std::string& path, const std::string& code) {
    return renewCode(kTeacherCode, path, code);
}

}  // namespace talmiro
