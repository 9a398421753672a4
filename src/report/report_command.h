// `talmiro report [FOLDER | --scores=FOLDER] [--out=DIR]`: the class's results from the score files
// of a folder, as a web page, two spreadsheet files and a short table in the terminal.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "console/exit_status.h"

namespace talmiro {

// The program's statuses as the report's help names them.
namespace report_status {
constexpr int Written = exit_status::kOk;
constexpr int NoScoreFile = exit_status::kNotDone;
constexpr int BadCommandLine = exit_status::kRefused;
constexpr int CannotWrite = exit_status::kRunError;  // or the folder could not be read
}  // namespace report_status

// The arguments after "report"; returns the exit status.
int runReportCommand(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err);
// The same with the terminal given: `in` answers --erase's question when `terminal`.
int runReportCommand(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                     std::ostream& err, bool terminal);

std::string reportUsageText();

}  // namespace talmiro

#include "console/result.h"
#include "report/class_results.h"

namespace talmiro {

// A filter as --section, --since and --until give one, checked by the same rules: the section
// in capitals, the dates as YYYY-MM-DD, `since` not after `until`; empty ones take everything.
// The problem in words ("since needs a date as YYYY-MM-DD, not '2026-13-01'") when not.
Result<ReportFilter> reportFilterOf(const std::string& section, const std::string& since,
                                    const std::string& until);

}  // namespace talmiro
