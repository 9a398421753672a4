/*
 * Makes the sign-in page, adds the sign-out button to a page, and runs the thread that builds and
 * hands out the class report. Requests queue their callbacks under the mutex; the thread takes the
 * whole queue, builds if the report is out of date, and answers them all with the same shared
 * report. The report and its build time belong to that thread alone and need no lock.
 */
#include "server/report_access.h"

#include <malloc.h>

#include "report/class_page.h"

namespace talmiro {

namespace {

constexpr auto kLongestReuse = std::chrono::seconds(3);

}  // namespace

std::string signInPage(const std::string& message) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Class report: sign in</title>"
        "<style>body{font-family:sans-serif;margin:3em auto;max-width:30em}"
        "input{font-size:1.2em}</style></head><body>\n"
        "<h1>Class report</h1>\n";
    if (!message.empty()) {
        page += "<p role=\"alert\"><strong>" + escapeHtml(message) + "</strong></p>\n";
    }
    page +=
        "<form method=\"post\" action=\"/report/sign-in\">"
        "<p><label for=\"code\">The teacher's code (shown where the server was started):</label>"
        "</p><p><input id=\"code\" name=\"code\" type=\"password\" autocomplete=\"off\" "
        "autofocus required> <button type=\"submit\">Show the report</button></p></form>\n"
        "</body></html>\n";
    return page;
}

std::string withSignOut(const std::string& page, const std::string& notes) {
    const std::string links =
        "<form method=\"post\" action=\"/report/sign-out\" class=\"sign-out\"><p><button "
        "type=\"submit\">Sign out</button></p></form>\n" +
        notes;
    // Looks for the end of the body tag, not just its start, so that attributes in the tag are
    // stepped over. A page without one gets the links in front.
    std::size_t at = page.find("<body");
    if (at != std::string::npos) {
        at = page.find('>', at);
    }
    if (at == std::string::npos) {
        return links + page;
    }
    return page.substr(0, at + 1) + "\n" + links + page.substr(at + 1);
}

// The thread starts running here, which works because thread_ is the last member declared: the
// mutex, queue and counters exist before run() uses them.
ReportCache::ReportCache(std::function<ClassReport()> build)
    : build_(std::move(build)), thread_([this] { run(); }) {}

ReportCache::~ReportCache() {
    stop();
}

void ReportCache::changed() {
    ++generation_;
}

void ReportCache::request(Done done) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            waiting_.push_back(std::move(done));
            ready_.notify_one();
            return;
        }
    }
    // Called after the lock is released, on the caller's own thread.
    done(nullptr);
}

// Waits for a build under way to end. It must not be called from a Done callback, since the
// cache's thread would then join itself.
void ReportCache::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ReportCache::run() {
    for (;;) {
        std::vector<Done> views;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            views.swap(waiting_);
            if (stopping_) {
                // Released first, so that a callback may call request() without locking the mutex
                // twice.
                lock.unlock();
                for (const Done& done : views) {
                    done(nullptr);
                }
                return;
            }
        }
        const auto now = Clock::now();
        const unsigned long generation = generation_;
        // With a build at second 10 and no change since, a view at second 12 gets the same report
        // and one at second 14 a new one.
        if (!report_ || generation != builtGeneration_ || now - builtAt_ > kLongestReuse) {
            // Taken before the build: a file arriving during it makes the next view build again.
            builtGeneration_ = generation;
            builtAt_ = now;
            // Lets the old report go before the new one is built, so that both are not in memory
            // together unless a reader still holds the old one.
            report_.reset();
            report_ = std::make_shared<const ClassReport>(build_());
            ++builds_;
            // The pages of a large folder are megabytes; what the build freed goes back to the
            // system instead of staying with the process.
            ::malloc_trim(0);
        }
        for (const Done& done : views) {
            done(report_);
        }
    }
}

}  // namespace talmiro
