// The counts of recent uploads (per address, per student) that every server of the school's
// database shares, taken without holding up the server's network threads: a count is the
// database's (every server's written counts) and this server's not yet written, and the
// uploads this server takes are written by a thread of its own, all that arrived meanwhile in
// one transaction. Another server's uploads are thus seen as soon as its last transaction is
// done: a few moments of a burst at most, never a window's worth.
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

    // The uploads counted under `counted` in its window. Throws DatabaseError when the
    // database cannot be read.
    std::int64_t count(const std::string& counted, std::int64_t now_ms);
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
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace talmiro
