// A small tmpfs mounted for one test, for full disks, folders that take no further entry and
// read-only file systems as the kernel really gives them. Needs root; the mount is made in a
// mount namespace of this test process alone, so it is never seen outside and goes away with
// the process whatever happens.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace talmiro::testing {

class SmallTmpfs {
public:
    // `options` as for mount -o (size=..., nr_inodes=...).
    explicit SmallTmpfs(const std::string& options) {
        if (::geteuid() != 0) {
            why_ = "needs root to mount a tmpfs";
            return;
        }
        if (!privateNamespace(why_)) {
            return;
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "talmiro-tmpfs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            why_ = std::string("mkdtemp: ") + std::strerror(errno);
            return;
        }
        path_ = pattern;
        if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            why_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
            ::rmdir(path_.c_str());
            path_.clear();
            return;
        }
        mounted_ = true;
    }
    ~SmallTmpfs() {
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
        if (!path_.empty()) {
            ::rmdir(path_.c_str());
        }
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    // Why there is no mount, for the skip message.
    const std::string& why() const { return why_; }
    const std::string& path() const { return path_; }

    bool remountReadOnly() {
        return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // Fills the file system to the last byte.
    void fill() const {
        std::ofstream out(path_ + "/filler", std::ios::binary);
        const std::string block(4096, 'F');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
        out.clear();
        out.close();
        // What was cut short by the last block still fits byte by byte.
        std::ofstream rest(path_ + "/filler", std::ios::binary | std::ios::app);
        rest.rdbuf()->pubsetbuf(nullptr, 0);
        while (rest.put('F')) {
        }
    }

private:
    static bool privateNamespace(std::string& why) {
        static bool done = false;
        if (done) {
            return true;
        }
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return false;
        }
        done = true;
        return true;
    }

    std::string path_;
    std::string why_;
    bool mounted_ = false;
};

}  // namespace talmiro::testing
