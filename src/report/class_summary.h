// The short table the report command prints in the terminal.
#pragma once

#include <string>

#include "report/class_results.h"

namespace talmiro {

// One row per student (the latest attempt), by section and name, then the files that were
// skipped or need a second look.
std::string classSummary(const ClassResults& results);
// The same for every list of a folder, each under its title.
std::string folderSummary(const FolderResults& results);

}  // namespace talmiro
