// The counts of recent uploads (per address, per student) that every server of the school's
// database shares, taken without holding up the server's network threads. The uploads this
// server takes are written by a thread of its own, all that arrived meanwhile at once, and
// each write hands back the counts as every server has made them. A count is that, and what
// this server has not written yet: its own uploads are never missed, another server's are
// seen from this server's next write of the same key. Near the limit it is read from the
// database, exactly, so that servers behind one proxy hold an address to the limit together.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "server/school_store.h"

namespace talmiro {

class SharedUploadCounts {
public:
    // `store` outlives this.
    explicit SharedUploadCounts(SchoolStore& store);
    // What is still to be written is written first.
    ~SharedUploadCounts();
    SharedUploadCounts(const SharedUploadCounts&) = delete;
    SharedUploadCounts& operator=(const SharedUploadCounts&) = delete;

    // The uploads counted under `counted` in its window; read from the database when the
    // count known here is `readFrom` or more (throwing DatabaseError when it cannot be read).
    std::int64_t count(const std::string& counted, std::int64_t now_ms, std::int64_t readFrom);
    // One more, in windows of `window_ms`.
    void add(const std::string& counted, std::int64_t window_ms);

private:
    void write();

    SchoolStore& store_;
    std::mutex mutex_;
    std::condition_variable wanted_;
    // Not yet written, by key: the window and the uploads.
    std::map<std::string, SchoolStore::UploadCount> pending_;
    // Being written now (still this server's own until the transaction is done).
    std::map<std::string, std::int64_t> writing_;
    // Every server's counts as the last write (or read) of each key found them.
    std::map<std::string, SchoolStore::CountedUploads> known_;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace talmiro
