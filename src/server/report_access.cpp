#include "server/report_access.h"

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

std::string withDownloadLinks(const std::string& page) {
    const std::string links =
        "<p class=\"downloads\">Spreadsheet files: <a href=\"/report/class-students.csv\" "
        "download>class-students.csv</a> (students) · <a href=\"/report/class-words.csv\" "
        "download>class-words.csv</a> (words)</p>\n";
    std::size_t at = page.find("<body");
    if (at != std::string::npos) {
        at = page.find('>', at);
    }
    if (at == std::string::npos) {
        return links + page;
    }
    return page.substr(0, at + 1) + "\n" + links + page.substr(at + 1);
}

void ReportCache::changed() {
    ++generation_;
}

std::shared_ptr<const ClassReport> ReportCache::current(const std::function<ClassReport()>& build) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    const unsigned long generation = generation_;
    if (!report_ || generation != builtGeneration_ || now - builtAt_ > kLongestReuse) {
        // Taken before the build: a file arriving during it makes the next request build again.
        builtGeneration_ = generation;
        builtAt_ = now;
        report_ = std::make_shared<const ClassReport>(build());
    }
    return report_;
}

}  // namespace talmiro
