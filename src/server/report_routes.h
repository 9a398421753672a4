// The class report's own files on the server, each made as `talmiro report` makes it: the page
// and its spreadsheet files for a section or a range of dates (?section=OPC&since=2026-12-01),
// the gradebook files (gradebook.csv?kind=moodle&best=1) and the students' own pages
// (class-students.html#OPA-ANNA). The report of every result is the cached one; a filtered one
// is gathered when it is asked for and never kept.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "report/class_results.h"
#include "server/http_layer.h"
#include "server/report_access.h"
#include "server/roster_services.h"
#include "server/score_services.h"

namespace talmiro {

// What a class's report is made of.
struct ReportParts {
    FolderResults results;
    ReportFilter filter;
    std::string folder;                   // the score folder, as the page names it
    std::vector<RosterEntry> notYetDone;  // the roster's students without a result
    // The roster's external IDs by reportStudentKey of its login name and section.
    std::map<std::string, std::string> externalIds;
    // The folder or the database could not be read: no results are shown then.
    std::string problem;
};

// The key a student is matched to a roster entry by: section and login name in capitals.
std::string reportStudentKey(const std::string& section, const std::string& loginName);
// The parts' roster entries: who has no result yet (of the filter's section) and the IDs.
void addRoster(ReportParts& parts, const std::vector<RosterEntry>& roster,
               const std::vector<RosterEntry>& withoutResults);

// The report of a score folder as the command reads it: its files, their records and list
// copies.
std::shared_ptr<const ReportParts> folderReportParts(const std::string& folder,
                                                     const ReportFilter& filter);

// The page (with the filter's form and the links to the files of the same results) and the
// spreadsheet files, made at `madeAt` ("YYYY-MM-DD HH:MM").
ClassReport reportFromParts(std::shared_ptr<const ReportParts> parts, const std::string& madeAt);

// The addresses under a class's report pages answered by answerReportFile: the page or one of
// its CSV files when the query filters, class-averages.csv, gradebook.csv, class-students.html.
bool isReportFile(const std::string& rest, const HttpRequest& request);

// Answers one of them for a signed-in teacher of the class. `keep` is held until the answer is
// sent (it owns the cache and the services).
void answerReportFile(const HttpRequest& request, const HttpReplyPtr& reply,
                      const std::string& rest, ReportCache& cache, const ScoreServices& services,
                      std::shared_ptr<const void> keep);

}  // namespace talmiro
