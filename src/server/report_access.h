// The teacher's side of the server: the sign-in page, the report kept current, and the links
// to its spreadsheet files.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "server/score_services.h"

namespace talmiro {

// The report page has no scripts: nothing on it may run, load or send anything.
inline constexpr const char* kReportPagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; form-action 'self'; "
    "frame-ancestors 'none'; base-uri 'none'";

// The page that asks for the teacher's code; `message` (plain text) above the field.
std::string signInPage(const std::string& message);

// The report page with links to its two CSV files at the top of its body.
std::string withDownloadLinks(const std::string& page);

// The last report built, rebuilt on the next request after a file has arrived, and at the
// latest every few seconds so that files saved into the folder by other means show too.
class ReportCache {
public:
    using Clock = std::chrono::steady_clock;

    void changed();
    std::shared_ptr<const ClassReport> current(const std::function<ClassReport()>& build);

private:
    std::mutex mutex_;
    std::shared_ptr<const ClassReport> report_;
    Clock::time_point builtAt_;
    // Counted without the lock, so that an arriving file never waits for a build.
    std::atomic<unsigned long> generation_{0};
    unsigned long builtGeneration_ = 0;
};

}  // namespace talmiro
