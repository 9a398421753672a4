/*
 * Turns a class's gathered results into the report page, its CSV and gradebook files and the
 * students' pages. The results travel as ReportParts: folderReportParts fills them from a folder,
 * addRoster adds the external IDs and the students without results, and reportFromParts makes the
 * page and two of the CSV files. answerReportFile has filtered views and gradebook files gathered
 * afresh and takes the rest from the ReportCache; both ways end in reportFile. addRoster must run
 * before reportFromParts, or the page lacks its list of missing students.
 */
#include "server/report_routes.h"

#include <utility>

#include "report/class_csv.h"
#include "report/class_page.h"
#include "report/gradebook.h"
#include "report/pc_text.h"
#include "report/report_command.h"
#include "report/score_folder.h"
#include "report/student_page.h"
#include "server/local_clock.h"

namespace talmiro {

namespace {

constexpr const char* kGradebookAddress = "gradebook.csv";

// Changes a to z only, whatever the locale, so the bytes of UTF-8 letters outside ASCII stay as
// they are.
std::string upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// Works byte by byte: a space becomes %20, and a two-byte UTF-8 letter such as C3 A9 becomes
// %C3%A9. The cast to unsigned matters, as a negative char would give a wrong index into kHex.
std::string percentEncoded(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

// "section=OPC&since=2026-12-01", the filter as the report's addresses carry it; empty for none.
std::string filterQuery(const ReportFilter& filter) {
    std::string query;
    // The pairs hold pointers, so the filter's strings are not copied. The fixed order gives equal
    // filters equal addresses.
    for (const auto& [name, value] :
         {std::pair{"section", &filter.section}, std::pair{"since", &filter.since},
          std::pair{"until", &filter.until}}) {
        if (!value->empty()) {
            query += (query.empty() ? "" : "&") + std::string(name) + "=" + percentEncoded(*value);
        }
    }
    return query;
}

std::string withQuery(const std::string& address, const std::string& query) {
    return query.empty() ? address : address + "?" + query;
}

// The form sends its fields left empty too: those ask for every result, the cached report.
bool filters(const HttpRequest& request) {
    return !request.param("section").empty() || !request.param("since").empty() ||
           !request.param("until").empty();
}

// The form that sets the filter (a plain GET of the page: no script), and the links to the
// files of the results the page shows.
std::string filterTools(const ReportFilter& filter) {
    const std::string query = filterQuery(filter);
    // Already escaped for HTML and led by an ampersand, because the gradebook addresses it is
    // added to have a "?kind=" of their own. Section OPC gives
    // "gradebook.csv?kind=moodle&amp;section=OPC".
    const std::string also = query.empty() ? "" : "&amp;" + escapeHtml(query);
    // Takes the address unescaped and escapes it together with the query. The text goes in as it
    // is, so it must be fit for HTML already.
    const auto link = [&](const std::string& address, const std::string& text, bool download) {
        return "<a href=\"" + escapeHtml(withQuery(address, query)) + "\"" +
               (download ? " download" : "") + ">" + text + "</a>";
    };
    const auto gradebook = [&](const char* kind, const char* name) {
        const std::string address = std::string(kGradebookAddress) + "?kind=" + kind + also;
        return std::string(name) + " (<a href=\"" + address + "\" download>latest</a>, <a href=\"" +
               address + "&amp;best=1\" download>best</a>)";
    };
    // The form and the links are for the screen: the printed page is the results alone.
    return "<style>@media print { .report-filter, .sign-out { display: none; } }</style>\n"
           "<section class=\"report-filter\">\n<form method=\"get\" action=\"./\">"
           "<label>Section <input name=\"section\" size=\"6\" value=\"" +
           escapeHtml(filter.section) +
           "\"></label> <label>Saved from <input type=\"date\" name=\"since\" value=\"" +
           escapeHtml(filter.since) +
           "\"></label> <label>to <input type=\"date\" name=\"until\" value=\"" +
           escapeHtml(filter.until) +
           "\"></label> <button type=\"submit\">Show</button> <a href=\"./\">Every result</a>"
           "</form>\n<p class=\"downloads\">These results as files: " +
           link(kStudentsCsvName, kStudentsCsvName, true) + " &middot; " +
           link(kWordsCsvName, kWordsCsvName, true) + " &middot; " +
           link(kAveragesCsvName, kAveragesCsvName, true) + " &middot; " +
           link(kStudentPagesName, "every student's page", false) +
           "</p>\n<p class=\"downloads\">" + "Gradebook files: " + gradebook("moodle", "Moodle") +
           " &middot; " + gradebook("canvas", "Canvas") + " &middot; " +
           gradebook("csv", "plain CSV") + "</p>\n</section>\n";
}

// Gives an empty string when nobody is missing, so the page shows no heading over an empty list.
std::string notYetDone(const std::vector<RosterEntry>& missing) {
    if (missing.empty()) {
        return "";
    }
    std::string section = "<section class=\"not-yet\"><h2>On the roster, no result yet</h2><ul>\n";
    for (const RosterEntry& entry : missing) {
        section += "<li>" + escapeHtml(entry.displayName) + " (" + escapeHtml(entry.loginName) +
                   (entry.section.empty() ? "" : ", " + escapeHtml(entry.section)) + ")</li>\n";
    }
    return section + "</ul></section>\n";
}

// Uses the first place where the mark stands; without the mark the text goes to the end of the
// page, so it is not lost.
void insertBefore(std::string& page, const std::string& mark, const std::string& text) {
    const std::size_t at = page.find(mark);
    page.insert(at == std::string::npos ? page.size() : at, text);
}

// Keeps the shape of the lists and turns each anchor into a full link. The query has to stand
// before the "#": behind it, the browser would take it for part of the anchor and not send it.
std::vector<std::vector<std::string>> studentLinks(
    const std::vector<std::vector<std::string>>& anchors, const std::string& query) {
    std::vector<std::vector<std::string>> links = anchors;
    for (std::vector<std::string>& list : links) {
        for (std::string& link : list) {
            link = withQuery(kStudentPagesName, query) + "#" + link;
        }
    }
    return links;
}

// The no-store header, here and in the two functions below, keeps browsers from showing an old
// answer or storing students' results.
HttpResponse plain(int status, std::string text) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(text);
    response.setHeader("Cache-Control", "no-store");
    return response;
}

HttpResponse page(std::string body) {
    HttpResponse response;
    response.contentType = "text/html; charset=utf-8";
    response.body = std::move(body);
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Content-Security-Policy", kReportPagePolicy);
    return response;
}

// The name goes between the quotes of the header as it stands, so it must hold no quote or line
// break.
HttpResponse download(const std::string& name, std::string bytes) {
    HttpResponse response;
    response.contentType = "text/csv; charset=utf-8";
    response.body = std::move(bytes);
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Content-Disposition", "attachment; filename=\"" + name + "\"");
    return response;
}

// What the request asks of the gradebook: its kind and whether the best attempt.
struct GradebookAsked {
    GradebookKind kind = GradebookKind::Plain;
    bool best = false;
    // Empty when the request can be answered, otherwise the reason that goes out with status 400.
    std::string problem;
};

GradebookAsked gradebookAsked(const HttpRequest& request) {
    GradebookAsked asked;
    const std::optional<GradebookKind> kind = gradebookKind(request.param("kind"));
    if (!kind) {
        asked.problem = "kind takes moodle, canvas or csv, not '" + request.param("kind") + "'";
        return asked;
    }
    asked.kind = *kind;
    const std::string best = request.param("best");
    // A missing "best" means the latest attempt, but one given without a value is refused like any
    // other wrong value; hasParam tells the two apart.
    if (request.hasParam("best") && best != "1" && best != "0") {
        asked.problem =
            "best takes 1 (the best finished attempt) or 0 (the latest), not '" + best + "'";
    }
    asked.best = best == "1";
    return asked;
}

// The answer to `rest` from the report's parts; `report` the page and CSV files already made
// of them, where there are.
HttpResponse reportFile(const std::string& rest, const HttpRequest& request,
                        const std::shared_ptr<const ReportParts>& parts, const ClassReport* made) {
    // Comes before any file is made, so that unreadable results are not taken for a class without
    // any.
    if (!parts->problem.empty()) {
        return plain(503, "the class's results cannot be read: " + parts->problem + "\n");
    }
    const FolderResults& results = parts->results;
    const std::string madeAt = localNowText("%Y-%m-%d %H:%M");
    if (rest.empty()) {
        // Only a filtered page comes here: the cached one is shown with the class's pages.
        std::string body = reportFromParts(parts, madeAt).page;
        // reportFromParts makes the page without a sign-out button, so it is added here. Its class
        // name is the one the print style in filterTools hides.
        insertBefore(body, "<header>",
                     "<form method=\"post\" action=\"/report/sign-out\" class=\"sign-out\"><p>"
                     "<button type=\"submit\">Sign out</button></p></form>\n");
        return page(std::move(body));
    }
    if (rest == kStudentsCsvName) {
        // The cached report brings these bytes ready made; for a filtered request `made` is null
        // and they are worked out from the results. The averages further down are not kept in the
        // report, so they are made at each request.
        return download(rest, made ? made->studentsCsv : studentsCsv(results));
    }
    if (rest == kWordsCsvName) {
        return download(rest, made ? made->wordsCsv : wordsCsv(results));
    }
    if (rest == kAveragesCsvName) {
        return download(rest, averagesCsv(results));
    }
    if (rest == kStudentPagesName) {
        return page(
            studentsPage(results, studentPageNames(results), PageContext{parts->folder, madeAt}));
    }
    // The names above have all returned, so what is left is the gradebook. answerReportFile has
    // already refused a request with a problem, which is why it is not looked at again.
    const GradebookAsked asked = gradebookAsked(request);
    const ExternalIdLookup externalId = [&parts](const std::string& section,
                                                 const std::string& login) {
        // addRoster builds its keys from the roster's text as it is, while names from the results
        // go through pcTextToUtf8 first. Both sides must arrive at the same text, or the student
        // is exported with an empty ID.
        const auto found =
            parts->externalIds.find(reportStudentKey(pcTextToUtf8(section), pcTextToUtf8(login)));
        return found == parts->externalIds.end() ? std::string() : found->second;
    };
    return download(gradebookFileName(asked.kind, localNowText("%Y-%m-%d")),
                    gradebookCsv(results, asked.kind, asked.best, externalId));
}

}  // namespace

// The line feed keeps the two parts apart: section "A" with login "BC" and section "AB" with login
// "C" get different keys. Case does not count, so "opc" and "OPC" are one section.
std::string reportStudentKey(const std::string& section, const std::string& loginName) {
    return upperAscii(section) + "\n" + upperAscii(loginName);
}

void addRoster(ReportParts& parts, const std::vector<RosterEntry>& roster,
               const std::vector<RosterEntry>& withoutResults) {
    // Entries without an ID are left out, and the lookup then answers with an empty string. If two
    // entries have the same key, the later one's ID stays.
    for (const RosterEntry& entry : roster) {
        if (!entry.externalId.empty()) {
            parts.externalIds[reportStudentKey(entry.section, entry.loginName)] = entry.externalId;
        }
    }
    for (const RosterEntry& entry : withoutResults) {
        // Only the roster's side is put in upper case here, so the filter must hold its section in
        // upper case already. It must also be set in `parts` before this call. An empty section
        // lets everyone through.
        if (parts.filter.section.empty() || upperAscii(entry.section) == parts.filter.section) {
            parts.notYetDone.push_back(entry);
        }
    }
}

std::shared_ptr<const ReportParts> folderReportParts(const std::string& folder,
                                                     const ReportFilter& filter) {
    auto parts = std::make_shared<ReportParts>();
    parts->filter = filter;
    // Made absolute and tidied, so that the page and the error text name the same full path
    // however the folder was given: "a/../scores" loses its detour.
    parts->folder = std::filesystem::absolute(folder).lexically_normal().string();
    ScoreFolder files = readScoreFolder(folder);
    if (!files.error.empty()) {
        // Never "0 students" for a folder that could not be looked into.
        parts->problem = parts->folder + " could not be listed: " + files.error;
        return parts;
    }
    parts->results = gatherFolderResults(std::move(files), folder, filter);
    return parts;
}

ClassReport reportFromParts(std::shared_ptr<const ReportParts> parts, const std::string& madeAt) {
    ClassReport report;
    // With a problem the page and both CSV files stay empty, but the parts are still handed on
    // below: from them reportFile takes the reason for its 503 answer.
    report.folderProblem = parts->problem;
    if (parts->problem.empty()) {
        const FolderResults& results = parts->results;
        const std::string shown = parts->filter.description();
        const std::vector<std::vector<std::string>> links =
            studentLinks(studentPageNames(results), filterQuery(parts->filter));
        report.page = folderPage(results, PageContext{parts->folder, madeAt}, shown, &links);
        if (!shown.empty()) {
            // Must match the heading that folderPage writes, letter for letter. If it is not
            // found, the page keeps its plain heading.
            const std::string heading = "<h1>Class results</h1>";
            const std::size_t at = report.page.find(heading);
            if (at != std::string::npos) {
                report.page.replace(at, heading.size(),
                                    "<h1>Class results: " + escapeHtml(shown) + "</h1>");
            }
        }
        // "</header>" and its line feed are 10 characters, so header + 10 is the place right
        // behind them. Without a header the tools go to the very start of the page.
        const std::size_t header = report.page.find("</header>\n");
        report.page.insert(header == std::string::npos ? 0 : header + 10,
                           filterTools(parts->filter));
        insertBefore(report.page, "</body>", notYetDone(parts->notYetDone));
        report.studentsCsv = studentsCsv(results);
        report.wordsCsv = wordsCsv(results);
    }
    // Moved last: everything above reads through `parts`, which is null from here on.
    report.parts = std::move(parts);
    return report;
}

// The page and the first two CSV files count only when a filter is set: the students' CSV with a
// "since" date gives true, without any filter false. The averages, the gradebook and the students'
// pages count either way.
bool isReportFile(const std::string& rest, const HttpRequest& request) {
    if (rest.empty() || rest == kStudentsCsvName || rest == kWordsCsvName) {
        return filters(request);
    }
    return rest == kAveragesCsvName || rest == kGradebookAddress || rest == kStudentPagesName;
}

void answerReportFile(const HttpRequest& request, const HttpReplyPtr& reply,
                      const std::string& rest, ReportCache& cache, const ScoreServices& services,
                      std::shared_ptr<const void> keep) {
    if (rest == kGradebookAddress) {
        // Checked before anything is gathered, so a mistyped kind does not cost a reading of all
        // the results.
        if (const GradebookAsked asked = gradebookAsked(request); !asked.problem.empty()) {
            reply->send(plain(400, "the gradebook file: " + asked.problem + "\n"));
            return;
        }
    }
    // A gradebook file is gathered when asked for, so that a roster imported a moment ago
    // gives its IDs at once.
    if (filters(request) || rest == kGradebookAddress) {
        const Result<ReportFilter> filter = reportFilterOf(
            request.param("section"), request.param("since"), request.param("until"));
        if (!filter) {
            reply->send(plain(400, "the report's filter: " + filter.error() + "\n"));
            return;
        }
        if (!services.gatherReport) {
            reply->send(plain(404, "this server's report is not filtered\n"));
            return;
        }
        // Gathers and answers on the calling thread, past the cache. The null says that no page or
        // CSV file has been made from these parts yet.
        reply->send(reportFile(rest, request, services.gatherReport(*filter), nullptr));
        return;
    }
    // The callback usually runs later, on the cache's thread, when this function has returned, so
    // it holds copies and no references. `keep` is not used inside: capturing it keeps what it
    // points to alive until the callback is gone.
    cache.request([reply, rest, request, keep](std::shared_ptr<const ClassReport> report) {
        if (!report) {
            reply->send(plain(503, "the server is stopping\n"));
        } else if (!report->parts) {
            reply->send(plain(404, "no such file\n"));
        } else {
            reply->send(reportFile(rest, request, report->parts, report.get()));
        }
    });
}

}  // namespace talmiro
