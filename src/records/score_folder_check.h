// The start-up check of the folder that score files go to, as the line the user sees.
#pragma once

#include <string>

#include "console/result.h"

namespace talmiro {

class FileOps;

// Done when score files can be saved in `folder`; otherwise one line naming the folder and the
// reason.
Result<void> scoreFolderCheckLine(const std::string& folder);
Result<void> scoreFolderCheckLine(const std::string& folder, FileOps& files);

}  // namespace talmiro
