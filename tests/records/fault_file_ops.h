// File operations over the real file system that fail on request, for failures Linux does not
// produce for the user running the tests.
#pragma once

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "records/file_ops.h"

namespace talmiro::testing {

class FaultFileOps : public FileOps {
public:
    enum class Op { Create, Write, Sync, Close };

    // The `nth` call (1-based) of `op` fails with `errnoValue` and changes nothing.
    void failAt(Op op, int nth, int errnoValue) { faults_.push_back({op, nth, errnoValue, -1}); }
    // The `nth` write writes only `count` bytes of what it was given and reports that.
    void shortWriteAt(int nth, long count) { faults_.push_back({Op::Write, nth, 0, count}); }
    // From the `nth` write on, every write writes at most `count` bytes.
    void limitWritesFrom(int nth, long count) {
        limitFrom_ = nth;
        limit_ = count;
    }

    int create(const std::string& name) override {
        names.push_back(name);
        if (fault(Op::Create, ++creates)) {
            return -1;
        }
        return real_.create(name);
    }
    long write(int fd, const void* data, std::size_t size) override {
        ++writes;
        const Fault* f = find(Op::Write, writes);
        if (f && f->shortCount < 0) {
            errno = f->errnoValue;
            return -1;
        }
        if (f) {
            size = std::min(size, static_cast<std::size_t>(f->shortCount));
        }
        if (limitFrom_ > 0 && writes >= limitFrom_) {
            size = std::min(size, static_cast<std::size_t>(limit_));
        }
        return real_.write(fd, data, size);
    }
    int sync(int fd) override {
        if (fault(Op::Sync, ++syncs)) {
            return -1;
        }
        return real_.sync(fd);
    }
    int close(int fd) override {
        ++closes;
        const int result = real_.close(fd);
        if (fault(Op::Close, closes)) {
            return -1;
        }
        return result;
    }

    int creates = 0;
    int writes = 0;
    int syncs = 0;
    int closes = 0;
    std::vector<std::string> names;

private:
    struct Fault {
        Op op;
        int nth;
        int errnoValue;
        long shortCount;
    };

    const Fault* find(Op op, int count) const {
        for (const Fault& f : faults_) {
            if (f.op == op && f.nth == count) {
                return &f;
            }
        }
        return nullptr;
    }
    bool fault(Op op, int count) {
        const Fault* f = find(op, count);
        if (f) {
            errno = f->errnoValue;
        }
        return f != nullptr;
    }

    FileOps& real_ = systemFileOps();
    std::vector<Fault> faults_;
    int limitFrom_ = 0;
    long limit_ = 0;
};

}  // namespace talmiro::testing
