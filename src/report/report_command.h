// `talmiro report [FOLDER | --scores=FOLDER] [--out=DIR]`: the class's results from the score files
// of a folder, as a web page, two spreadsheet files and a short table in the terminal.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace talmiro {

namespace report_status {
constexpr int Written = 0;
constexpr int NoScoreFile = 1;
constexpr int BadCommandLine = 2;
constexpr int CannotWrite = 3;  // or the folder could not be read
}  // namespace report_status

// The arguments after "report"; returns the exit status.
int runReportCommand(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err);
// The same with the terminal given: `in` answers --erase's question when `terminal`.
int runReportCommand(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                     std::ostream& err, bool terminal);

std::string reportUsageText();

}  // namespace talmiro
