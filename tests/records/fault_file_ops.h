// File operations over the real file system that fail on request, for failures Linux does not
// produce for the user running the tests, and that can be watched or stopped between calls.
#pragma once

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "records/file_ops.h"

namespace talmiro::testing {

class FaultFileOps : public FileOps {
public:
    enum class Op {
        Create,
        OpenRead,
        Write,
        Read,
        Sync,
        Close,
        Link,
        Rename,
        RenameNoReplace,
        Remove,
        RemoveAbandoned,
        CheckWritable,
        List,
        SyncFolder,
    };
    static constexpr int kOpCount = static_cast<int>(Op::SyncFolder) + 1;

    // The `nth` call (1-based) of `op` fails with `errnoValue` and changes nothing (a close
    // still releases the descriptor, as Linux does).
    void failAt(Op op, int nth, int errnoValue) { faults_.push_back({op, nth, errnoValue, -1}); }
    // Every call of `op` from the `nth` on fails so.
    void failFrom(Op op, int nth, int errnoValue) {
        faults_.push_back({op, nth, errnoValue, -1, true});
    }
    // The `nth` write writes only `count` bytes of what it was given and reports that.
    void shortWriteAt(int nth, long count) { faults_.push_back({Op::Write, nth, 0, count}); }
    // From the `nth` write on, every write writes at most `count` bytes.
    void limitWritesFrom(int nth, long count) {
        limitFrom_ = nth;
        limit_ = count;
    }

    int count(Op op) const { return counts_[static_cast<int>(op)]; }

    int createNew(const std::string& path) override {
        if (enter(Op::Create)) {
            return -1;
        }
        const int fd = real_.createNew(path);
        if (fd >= 0) {
            created.push_back(baseName(path));
        }
        return fd;
    }
    int openForReading(const std::string& path) override {
        return enter(Op::OpenRead) ? -1 : real_.openForReading(path);
    }
    long write(int fd, const void* data, std::size_t size) override {
        const int nth = ++counts_[static_cast<int>(Op::Write)];
        before(Op::Write);
        const Fault* f = find(Op::Write, nth);
        if (f && f->shortCount < 0) {
            errno = f->errnoValue;
            return -1;
        }
        if (f) {
            size = std::min(size, static_cast<std::size_t>(f->shortCount));
        }
        if (limitFrom_ > 0 && nth >= limitFrom_) {
            size = std::min(size, static_cast<std::size_t>(limit_));
        }
        return real_.write(fd, data, size);
    }
    long read(int fd, void* data, std::size_t size) override {
        return enter(Op::Read) ? -1 : real_.read(fd, data, size);
    }
    int sync(int fd) override { return enter(Op::Sync) ? -1 : real_.sync(fd); }
    int close(int fd) override {
        const int nth = ++counts_[static_cast<int>(Op::Close)];
        before(Op::Close);
        const int result = real_.close(fd);
        return fault(Op::Close, nth) ? -1 : result;
    }
    int link(const std::string& existing, const std::string& newPath) override {
        return enter(Op::Link) ? -1 : real_.link(existing, newPath);
    }
    int rename(const std::string& from, const std::string& to) override {
        if (enter(Op::Rename)) {
            return -1;
        }
        const int result = real_.rename(from, to);
        if (result == 0) {
            placed.push_back(baseName(to));
        }
        return result;
    }
    int renameNoReplace(const std::string& from, const std::string& to) override {
        return enter(Op::RenameNoReplace) ? -1 : real_.renameNoReplace(from, to);
    }
    int remove(const std::string& path) override {
        return enter(Op::Remove) ? -1 : real_.remove(path);
    }
    int removeIfAbandoned(const std::string& path) override {
        return enter(Op::RemoveAbandoned) ? -1 : real_.removeIfAbandoned(path);
    }
    int checkWritable(const std::string& path) override {
        return enter(Op::CheckWritable) ? -1 : real_.checkWritable(path);
    }
    // Not counted: taking or keeping a lock is no step a fault could be asked of.
    int keepLock(int fd) override { return real_.keepLock(fd); }
    int lockFolder(const std::string& folder) override { return real_.lockFolder(folder); }
    void releaseLock(int handle) override { real_.releaseLock(handle); }
    int listFolder(const std::string& folder, std::vector<std::string>& names) override {
        return enter(Op::List) ? -1 : real_.listFolder(folder, names);
    }
    int syncFolder(const std::string& folder) override {
        return enter(Op::SyncFolder) ? -1 : real_.syncFolder(folder);
    }

    // The names (without their folder) of every file created, and of every file renamed into
    // place, in order.
    std::vector<std::string> created;
    std::vector<std::string> placed;

protected:
    // Runs before every call reaches the file system (after its count has gone up).
    virtual void before(Op) {}

private:
    struct Fault {
        Op op;
        int nth;
        int errnoValue;
        long shortCount;
        bool onwards = false;
    };

    static std::string baseName(const std::string& path) {
        return std::filesystem::path(path).filename().string();
    }

    // Counts the call; true (with errno set) when it is to fail.
    bool enter(Op op) {
        const int nth = ++counts_[static_cast<int>(op)];
        before(op);
        return fault(op, nth);
    }
    const Fault* find(Op op, int nth) const {
        for (const Fault& f : faults_) {
            if (f.op == op && (f.nth == nth || (f.onwards && nth >= f.nth))) {
                return &f;
            }
        }
        return nullptr;
    }
    bool fault(Op op, int nth) {
        const Fault* f = find(op, nth);
        if (f) {
            errno = f->errnoValue;
        }
        return f != nullptr;
    }

    FileOps& real_ = systemFileOps();
    std::vector<Fault> faults_;
    int counts_[kOpCount] = {};
    int limitFrom_ = 0;
    long limit_ = 0;
};

}  // namespace talmiro::testing
