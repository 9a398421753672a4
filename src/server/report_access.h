// The teacher's side of the server: the sign-in page, the report kept current, and the links
// to its spreadsheet files.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/score_services.h"

namespace talmiro {

// The report page has no scripts: nothing on it may run, load or send anything.
inline constexpr const char* kReportPagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; form-action 'self'; "
    "frame-ancestors 'none'; base-uri 'none'";

// The page that asks for the teacher's code; `message` (plain text) above the field.
std::string signInPage(const std::string& message);

// The report page with a sign-out button at the top of its body, and `notes` (HTML) below it
// (the page itself carries the links to its files).
std::string withSignOut(const std::string& page, const std::string& notes = "");

// The last report built, rebuilt after a file has arrived, and at the latest every few seconds
// so that files saved into the folder by other means show too. Every build runs on the cache's
// own thread, once for all the views waiting for it: a rebuild's memory stays in one place
// instead of in the allocator of whichever thread took the request.
class ReportCache {
public:
    using Clock = std::chrono::steady_clock;
    using Done = std::function<void(std::shared_ptr<const ClassReport> report)>;

    explicit ReportCache(std::function<ClassReport()> build);
    ~ReportCache();
    ReportCache(const ReportCache&) = delete;
    ReportCache& operator=(const ReportCache&) = delete;

    void changed();
    // `done` is called on the cache's thread with the current report; with nothing once the
    // cache has stopped.
    void request(Done done);
    // How many builds there have been.
    unsigned long builds() const { return builds_; }
    // Views still waiting get nothing.
    void stop();

private:
    void run();

    std::function<ClassReport()> build_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Done> waiting_;
    bool stopping_ = false;
    std::shared_ptr<const ClassReport> report_;
    Clock::time_point builtAt_;
    // Counted without the lock, so that an arriving file never waits for a build.
    std::atomic<unsigned long> generation_{0};
    unsigned long builtGeneration_ = 0;
    std::atomic<unsigned long> builds_{0};
    std::thread thread_;
};

}  // namespace talmiro
